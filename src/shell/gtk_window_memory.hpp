#pragma once
// The window's size and maximized state, carried from one run to the next
// through window.json in the state folder.

#include <gtk/gtk.h>

#include "storage/window_file.hpp"

namespace voxtane::gui {

// Follows one window from before it is shown until it closes. It must live as
// long as the window: the window's signals point at it.
class WindowMemory {
public:
    // Gives the window, not shown yet, the size and maximized state saved by
    // the last run, fitted to the minimum size and to the monitor it opens on;
    // without a usable file the window keeps its built-in start size. In Game
    // Mode it opens full screen instead, and keeps the saved size for the desktop.
    explicit WindowMemory(GtkWindow* window);
    WindowMemory(const WindowMemory&) = delete;
    WindowMemory& operator=(const WindowMemory&) = delete;

    // Writes what the window looks like now. A failure is ignored: the next
    // start then only opens at the size saved before, or the built-in one.
    void save() const;

private:
    static void on_size_allocate(GtkWidget* widget, GdkRectangle*, gpointer self);
    static gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self);

    SavedWindow current_;
    bool fullscreen_ = false;
    // Under gamescope the window opens full screen and nothing is saved.
    bool game_mode_ = false;
};

}  // namespace voxtane::gui
