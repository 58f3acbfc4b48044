#include "scan/name_text.hpp"

#include <cstdint>
#include <optional>

namespace voxtane {

namespace {

constexpr char32_t escape = 0x1B, bell = 0x07;
constexpr char32_t csi_8bit = 0x9B, string_terminator_8bit = 0x9C;

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// The character at `at`; a byte that does not begin a well-formed sequence
// stands for itself, so that no text is lost to a decoding error.
Decoded decode_at(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length == 1 || text.size() - at < length) return {lead, 1};
    char32_t code_point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {lead, 1};
        code_point = (code_point << 6) | (next & 0x3F);
    }
    return {code_point, length};
}

// Characters that change how the text around them is laid out or read while
// showing nothing themselves: controls (C0, DEL, C1), the bidirectional marks,
// overrides and isolates, the zero-width characters, the byte order mark, the
// line and paragraph separators, and the invisible annotation and tag
// characters that can carry hidden text.
bool is_hidden(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x180E || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) ||
           c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

// Where a control sequence that starts at `at` ends. A terminal acts on the
// whole sequence, so dropping only its ESC would leave "[31m" to be shown and
// sent as part of the name. Covers CSI (ESC [ or U+009B), the string
// sequences OSC, DCS, SOS, PM and APC (ESC ] P X ^ _ or U+009D U+0090 U+0098
// U+009E U+009F, up to BEL or ST), and the short escapes. nullopt when no
// sequence starts here.
std::optional<std::size_t> control_sequence_end(std::string_view text, std::size_t at) {
    const Decoded first = decode_at(text, at);
    std::size_t next = at + first.length;
    enum class Kind { csi, string, escape_only } kind;
    if (first.code_point == escape) {
        if (next >= text.size()) return next;
        const char introducer = text[next];
        if (introducer == '[') {
            kind = Kind::csi;
            ++next;
        } else if (introducer == ']' || introducer == 'P' || introducer == 'X' || introducer == '^' ||
                   introducer == '_') {
            kind = Kind::string;
            ++next;
        } else {
            kind = Kind::escape_only;
        }
    } else if (first.code_point == csi_8bit) {
        kind = Kind::csi;
    } else if (first.code_point == 0x9D || first.code_point == 0x90 || first.code_point == 0x98 ||
               first.code_point == 0x9E || first.code_point == 0x9F) {
        kind = Kind::string;
    } else {
        return std::nullopt;
    }

    switch (kind) {
        case Kind::csi:
            // Parameter bytes, then intermediate bytes, then one final byte.
            while (next < text.size() && text[next] >= 0x30 && text[next] <= 0x3F) ++next;
            while (next < text.size() && text[next] >= 0x20 && text[next] <= 0x2F) ++next;
            if (next < text.size() && text[next] >= 0x40 && text[next] <= 0x7E) ++next;
            return next;
        case Kind::string:
            while (next < text.size()) {
                const Decoded c = decode_at(text, next);
                if (c.code_point == bell || c.code_point == string_terminator_8bit) return next + c.length;
                if (c.code_point == escape && next + 1 < text.size() && text[next + 1] == '\\') return next + 2;
                next += c.length;
            }
            // Unterminated: a terminal would swallow the rest, and so does the name.
            return next;
        case Kind::escape_only:
            // A character set designation ("ESC ( B"), or one final byte
            // ("ESC c"). A space after ESC is taken as text: names keep their
            // word breaks.
            if (next < text.size() && text[next] >= 0x28 && text[next] <= 0x2F) ++next;
            if (next < text.size() && text[next] >= 0x30 && text[next] <= 0x7E) ++next;
            return next;
    }
    return next;
}

}  // namespace

// A card name is shown on the page, printed by --scan and sent to the site. A
// tool or file can hold any bytes: an escape sequence would act on the
// terminal that prints it, and a direction override or a zero-width mark
// reorders or disguises the text wherever the name is shown, so none of them
// leaves the scan.
std::string without_control_characters(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (auto end = control_sequence_end(text, at)) {
            at = *end;
            continue;
        }
        const Decoded c = decode_at(text, at);
        if (!is_hidden(c.code_point)) kept.append(text.substr(at, c.length));
        at += c.length;
    }
    return kept;
}

}  // namespace voxtane
