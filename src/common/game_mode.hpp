#pragma once
// Whether the program runs in a game console's session rather than on a
// desktop: Steam's Game Mode runs it under the gamescope compositor, which
// shows one window at a time, full screen.

#include <string_view>

namespace voxtane {

// True when XDG_CURRENT_DESKTOP, a colon-separated list, names gamescope.
[[nodiscard]] bool is_game_mode_desktop(std::string_view current_desktop);

// The same, for this process's environment.
[[nodiscard]] bool in_game_mode();

}  // namespace voxtane
