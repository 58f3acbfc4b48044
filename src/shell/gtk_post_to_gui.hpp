#pragma once
// Hands work back to the GUI thread, which alone may touch GTK and WebKit.

#include <functional>

namespace voxtane::gui {

// Runs `task` on the thread of the default main loop at its next idle moment;
// callable from any thread, and never runs `task` on the caller's thread.
void post_to_gui(std::function<void()> task);

}  // namespace voxtane::gui
