#pragma once
// Finds the display mode in use: the X server's marked mode first, then the
// first connected DRM connector (which gives no refresh rate).

#include <optional>

#include "scan/display_parsers.hpp"
#include "scan/scan_env.hpp"

namespace voxtane {

// Never fails; runs one tool.
[[nodiscard]] std::optional<DisplayInfo> detect_display(const ScanEnv& env);

}  // namespace voxtane
