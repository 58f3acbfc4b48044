#pragma once
// The monitor a new window opens on, as the window's sizes are fitted to it.

#include <optional>

#include "storage/window_file.hpp"

namespace voxtane::gui {

// The work area, in GTK's logical pixels, of the monitor that GTK centres a
// new window on: the one under the pointer, else the primary one, else the
// first. Nothing when there is no display or monitor to ask.
[[nodiscard]] std::optional<WindowArea> opening_monitor_area();

}  // namespace voxtane::gui
