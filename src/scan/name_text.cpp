#include "scan/name_text.hpp"

namespace voxtane {

namespace {

// The UTF-8 forms of U+202A to U+202E and U+2066 to U+2069 all begin with these two bytes.
constexpr char bidi_lead = '\xE2';
constexpr unsigned char embedding_second = 0x80, embedding_third_first = 0xAA, embedding_third_last = 0xAE;
constexpr unsigned char isolate_second = 0x81, isolate_third_first = 0xA6, isolate_third_last = 0xA9;

bool is_control(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F;
}

// Whether the three bytes at `at` encode a direction override or isolate.
bool is_direction_mark(std::string_view text, std::size_t at) {
    if (text.size() - at < 3 || text[at] != bidi_lead) return false;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = static_cast<unsigned char>(text[at + 2]);
    return (second == embedding_second && third >= embedding_third_first && third <= embedding_third_last) ||
           (second == isolate_second && third >= isolate_third_first && third <= isolate_third_last);
}

}  // namespace

// A card name is shown on the page and sent to the site. A tool or file can
// hold any bytes, and a direction override in a name reorders the text around
// it wherever the name is shown, so these characters never leave the scan.
std::string without_control_characters(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (is_direction_mark(text, at)) {
            at += 3;
        } else {
            if (!is_control(static_cast<unsigned char>(text[at]))) kept.push_back(text[at]);
            ++at;
        }
    }
    return kept;
}

}  // namespace voxtane
