#pragma once
// The display mode in use, asked of the Wayland compositor itself: on a
// Wayland desktop the X tools see only Xwayland (started on demand, its sizes
// scaled on some desktops), and in a sandbox they are not there at all.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scan/display_parsers.hpp"
#include "scan/scan_env.hpp"

namespace voxtane {

// One wl_output as the compositor described it: its current mode, when it
// sent one, in physical pixels and millihertz.
struct OutputMode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t refresh_mhz = 0;
    friend bool operator==(const OutputMode&, const OutputMode&) = default;
};

// The socket WAYLAND_DISPLAY names: a path as it is, else a name in
// XDG_RUNTIME_DIR. Nothing when there is no compositor to ask.
[[nodiscard]] std::optional<std::string> wayland_socket_path(const ScanEnv& env);

// The current modes of the compositor's outputs, in the order it announced
// them. Nothing when it cannot be reached, breaks the protocol, or has not
// answered within `time_limit`.
[[nodiscard]] std::optional<std::vector<std::optional<OutputMode>>> ask_compositor_outputs(
    const std::string& socket_path, std::chrono::milliseconds time_limit);

// The first output with a current mode, within bounds.
[[nodiscard]] std::optional<DisplayInfo> first_output_mode(const std::vector<std::optional<OutputMode>>& outputs);

// Never fails; waits at most the tools' time limit.
[[nodiscard]] std::optional<DisplayInfo> ask_compositor(const ScanEnv& env);

}  // namespace voxtane
