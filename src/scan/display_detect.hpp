#pragma once
// Finds the display mode in use: the Wayland compositor's first output,
// then the X server's marked mode (the xrandr tool, then RandR in the
// process), then the first connected DRM connector (which gives no refresh
// rate).

#include <optional>

#include "scan/display_parsers.hpp"
#include "scan/scan_env.hpp"

namespace voxtane {

// Never fails; runs one tool and waits for each display server at most the tools' time limit.
[[nodiscard]] std::optional<DisplayInfo> detect_display(const ScanEnv& env);

}  // namespace voxtane
