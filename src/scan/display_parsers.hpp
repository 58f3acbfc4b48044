#pragma once
// Pure readers of display modes: `xrandr --current` output and the first line
// of a DRM connector's `modes` file.

#include <cstdint>
#include <optional>
#include <string_view>

namespace voxtane {

struct DisplayInfo {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::optional<std::int32_t> refresh_hz;
    friend bool operator==(const DisplayInfo&, const DisplayInfo&) = default;
};

// What any source may report. A source that reports a size or a rate beyond
// these has not read a display mode (a sign mixed up, a saturated number),
// and its answer counts as a mode that does not parse.
inline constexpr std::int32_t max_display_pixels = 65535;
inline constexpr std::int32_t max_refresh_hz = 1000;

// A source's mode kept when its size is 1-65535 pixels each way and its rate
// 0-1000 Hz; a rate below 2 Hz is dropped, as a display never runs so slowly
// and drivers write 0 for a rate they do not know.
[[nodiscard]] std::optional<DisplayInfo> within_bounds(DisplayInfo mode);

// A marked rate token ("143.91*+") rounded to whole hertz, halves away from
// zero, saturating at the 32-bit limits; not-a-number gives 0. Nothing when
// it does not parse.
[[nodiscard]] std::optional<std::int32_t> refresh_from_token(std::string_view token);
// A rate in millihertz (143912) rounded the same way.
[[nodiscard]] std::int32_t refresh_from_millihertz(std::int64_t millihertz);
// The first mode line that carries the "in use" mark and is within bounds.
[[nodiscard]] std::optional<DisplayInfo> parse_xrandr(std::string_view output);
// "1920x1080" (trailing non-digits such as an "i" dropped); no refresh rate.
[[nodiscard]] std::optional<DisplayInfo> parse_drm_mode(std::string_view modes);

}  // namespace voxtane
