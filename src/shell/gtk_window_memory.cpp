#include "shell/gtk_window_memory.hpp"

#include <optional>

#include "common/game_mode.hpp"
#include "shell/gtk_monitor_area.hpp"
#include "shell/window_settings.hpp"

namespace voxtane::gui {

WindowMemory::WindowMemory(GtkWindow* window)
    : current_{{main_window_start_size.width, main_window_start_size.height}, false}, game_mode_(in_game_mode()) {
    // Game Mode shows one window at a time, across the whole screen; that size
    // says nothing of the window the user wants back on the desktop.
    if (game_mode_) {
        gtk_window_fullscreen(window);
        return;
    }
    if (auto saved = load_saved_window()) {
        const auto screen = opening_monitor_area();
        const auto minimum = fit_to_screen({main_window_minimum_size.width, main_window_minimum_size.height}, screen);
        current_ = fit_saved_window(*saved, minimum, screen);
        gtk_window_set_default_size(window, current_.size.width, current_.size.height);
        if (current_.maximized) gtk_window_maximize(window);
    }
    g_signal_connect(window, "size-allocate", G_CALLBACK(on_size_allocate), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(on_window_state), this);
}

void WindowMemory::save() const {
    if (game_mode_) return;
    (void)save_saved_window(current_);
}

// Only the size of a window that is neither maximized nor full screen is kept,
// so that a window closed maximized comes back maximized and still goes back
// to its own size when the user leaves that state.
void WindowMemory::on_size_allocate(GtkWidget* widget, GdkRectangle*, gpointer self) {
    auto& memory = *static_cast<WindowMemory*>(self);
    if (memory.current_.maximized || memory.fullscreen_) return;
    gtk_window_get_size(GTK_WINDOW(widget), &memory.current_.size.width, &memory.current_.size.height);
}

gboolean WindowMemory::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
    auto& memory = *static_cast<WindowMemory*>(self);
    memory.current_.maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    memory.fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
    return FALSE;
}

}  // namespace voxtane::gui
