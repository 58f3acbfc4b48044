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

// A marked rate token ("143.91*+") rounded to whole hertz; nothing below 2 Hz or unreadable.
[[nodiscard]] std::optional<std::int32_t> refresh_from_token(std::string_view token);
// The first mode line that carries the "in use" mark.
[[nodiscard]] std::optional<DisplayInfo> parse_xrandr(std::string_view output);
// "1920x1080" (trailing non-digits such as an "i" dropped); no refresh rate.
[[nodiscard]] std::optional<DisplayInfo> parse_drm_mode(std::string_view modes);

}  // namespace voxtane
