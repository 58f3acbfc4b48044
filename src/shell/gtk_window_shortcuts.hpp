#pragma once
// The desktop's own keys for the window: Ctrl+Q quits, Ctrl+W closes.

#include <gtk/gtk.h>

namespace voxtane::gui {

// Adds the actions "app.quit" and "win.close" and binds them to Ctrl+Q and
// Ctrl+W. GTK looks accelerators up before the web view sees the key, so the
// page never receives these two, and every other key reaches it unchanged.
void install_window_shortcuts(GtkApplication* application, GtkWindow* window);

}  // namespace voxtane::gui
