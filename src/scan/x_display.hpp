#pragma once
// The display mode in use, asked of the X server through RandR in the
// process, for when the xrandr tool is missing (a sandbox, a minimal
// install) or fails.

#include <optional>
#include <string>
#include <string_view>

#include "scan/display_parsers.hpp"
#include "scan/scan_env.hpp"

namespace voxtane {

// The local X server DISPLAY names (":0", ":1.0", "unix:2"): its number and
// screen. Nothing for a server over the network, which the scan never asks.
struct LocalXDisplay {
    int number = 0;
    int screen = 0;
    friend bool operator==(const LocalXDisplay&, const LocalXDisplay&) = default;
};
[[nodiscard]] std::optional<LocalXDisplay> parse_x_display(std::string_view display);

// The MIT-MAGIC-COOKIE-1 of an Xauthority file for this host's display
// `number`, or the wildcard entry; nothing when there is none.
[[nodiscard]] std::optional<std::string> find_x_cookie(std::string_view xauthority, std::string_view hostname,
                                                       int number);

// The current mode of the first output that has one, within bounds. Never
// fails and never ends the process; waits at most the tools' time limit,
// also for a server that accepts the connection and never answers.
[[nodiscard]] std::optional<DisplayInfo> ask_x_server(const ScanEnv& env);

}  // namespace voxtane
