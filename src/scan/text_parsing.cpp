/*
 * Implements the line, token, case and number helpers used by the scan's parsers. The splitters
 * return views into the caller's text, so the pieces live only as long as that text. The integer
 * parsers go through parse_whole, which uses std::from_chars and requires the whole text to be
 * consumed. from_chars refuses a leading plus, so without_plus strips one first. parse_float32
 * turns to strtof_l in the C locale only for out-of-range values.
 */
#include "scan/text_parsing.hpp"

#include <charconv>
#include <clocale>
#include <cstdlib>
#include <string>
#include <system_error>

#include "common/utf8.hpp"

namespace voxtane::scan_text {

namespace {

bool is_ascii_space(char c) {
    // Only these six ASCII characters, whatever the locale, unlike isspace.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Drops one leading "+", which from_chars refuses; a "+" before a "-" stays and fails.
std::string_view without_plus(std::string_view text) {
    // "+5" becomes "5"; "+-5" and a lone "+" are left as they are and then fail to parse.
    if (!text.empty() && text.front() == '+' && text.size() > 1 && text[1] != '-') text.remove_prefix(1);
    return text;
}

template <class T>
std::optional<T> parse_whole(std::string_view text, int base) {
    if (text.empty()) return std::nullopt;
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // "12abc" stops at 'a', so `end` falls short and the text is refused; a value too large for T
    // fails with result_out_of_range.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        // With no further line feed, substr takes the rest, so a last line without one is kept:
        // "a\n\nb\n" gives "a", "", "b".
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_ascii_space(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_ascii_space(text[i])) ++i;
        // A run of space at the end yields no empty token.
        if (i > start) tokens.push_back(text.substr(start, i - start));
    }
    return tokens;
}

std::string_view trim(std::string_view text) {
    return trim_unicode_whitespace(text);
}

std::string to_lower_ascii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::optional<std::int32_t> parse_int32(std::string_view text) {
    return parse_whole<std::int32_t>(without_plus(text), 10);
}

std::optional<std::uint64_t> parse_uint64(std::string_view text) {
    return parse_whole<std::uint64_t>(without_plus(text), 10);
}

std::optional<std::uint32_t> parse_hex_uint32(std::string_view text) {
    return parse_whole<std::uint32_t>(without_plus(text), 16);
}

std::optional<float> parse_float32(std::string_view text) {
    text = without_plus(text);
    if (text.empty()) return std::nullopt;
    float value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only text that was read in full but is out of range, such as "1e50", reaches strtof_l;
    // "1e50x" still fails below.
    if (error == std::errc::result_out_of_range && end == text.data() + text.size()) {
        // from_chars gives no value when out of range; the C reader, in the "C" locale so a
        // desktop locale with a decimal comma cannot change it, gives the infinity or zero.
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
        // strtof_l needs a terminated string, and the view need not be one.
        const std::string copy(text);
        return strtof_l(copy.c_str(), nullptr, c_locale);
    }
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace voxtane::scan_text
