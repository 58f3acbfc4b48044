/*
 * Turns xrandr output and DRM modes files into DisplayInfo, and passes every result through
 * within_bounds so each source meets the same limits. parse_xrandr tries each line with mode_line,
 * which needs a "WxH" first token and a later token holding the in-use "*", whose rate
 * refresh_from_token reads. parse_drm_mode reads only the size on the first line.
 */
#include "scan/display_parsers.hpp"

#include <cmath>
#include <limits>

#include "scan/text_parsing.hpp"

namespace voxtane {

using namespace scan_text;

namespace {

// Rounds halves away from zero and saturates at the limits; not-a-number gives 0.
std::int32_t round_to_int32(double value) {
    if (std::isnan(value)) return 0;
    const double rounded = std::round(value);
    // 2147483648 is 2^31, just past the int32 maximum; casting an out-of-range double is
    // undefined, so such values saturate first.
    if (rounded >= 2147483648.0) return std::numeric_limits<std::int32_t>::max();
    if (rounded <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(rounded);
}

std::optional<DisplayInfo> mode_line(std::string_view line) {
    auto tokens = split_whitespace(line);
    if (tokens.empty()) return std::nullopt;
    auto size = tokens.front();
    auto x = size.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto width = parse_int32(size.substr(0, x));
    // An interlaced mode reads "1920x1080i".
    auto after = size.substr(x + 1);
    // For "1080i" the height stops at the "i" and gives 1080; with no "i", find gives npos and the
    // whole text is parsed.
    auto height = parse_int32(after.substr(0, after.find('i')));
    if (!width || !height) return std::nullopt;
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        // The first marked token decides the line: "1920x1080 60.00*+ 50.00" gives 60 Hz. A mark
        // whose rate does not parse keeps the size with no rate, and a mode out of bounds makes
        // parse_xrandr go on to the next line.
        if (tokens[i].find('*') == std::string_view::npos) continue;
        return within_bounds(DisplayInfo{*width, *height, refresh_from_token(tokens[i])});
    }
    return std::nullopt;
}

}  // namespace

std::optional<DisplayInfo> within_bounds(DisplayInfo mode) {
    auto in = [](std::int32_t value, std::int32_t low, std::int32_t high) { return value >= low && value <= high; };
    if (!in(mode.width, 1, max_display_pixels) || !in(mode.height, 1, max_display_pixels)) return std::nullopt;
    if (mode.refresh_hz) {
        if (!in(*mode.refresh_hz, 0, max_refresh_hz)) return std::nullopt;
        if (*mode.refresh_hz < 2) mode.refresh_hz.reset();
    }
    return mode;
}

std::optional<std::int32_t> refresh_from_token(std::string_view token) {
    while (!token.empty() && (token.back() == '*' || token.back() == '+')) token.remove_suffix(1);
    auto rate = parse_float32(token);
    if (!rate) return std::nullopt;
    return round_to_int32(*rate);
}

std::int32_t refresh_from_millihertz(std::int64_t millihertz) {
    return round_to_int32(static_cast<double>(millihertz) / 1000.0);
}

std::optional<DisplayInfo> parse_xrandr(std::string_view output) {
    for (auto line : split_lines(output))
        if (auto display = mode_line(line)) return display;
    return std::nullopt;
}

std::optional<DisplayInfo> parse_drm_mode(std::string_view modes) {
    auto first = modes.substr(0, modes.find('\n'));
    auto x = first.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    auto width = parse_int32(first.substr(0, x));
    auto after = first.substr(x + 1);
    while (!after.empty() && (after.back() < '0' || after.back() > '9')) after.remove_suffix(1);
    auto height = parse_int32(after);
    if (!width || !height) return std::nullopt;
    return within_bounds(DisplayInfo{*width, *height, std::nullopt});
}

}  // namespace voxtane
