#include "shell/gtk_window_shortcuts.hpp"

#include "common/glib_handles.hpp"

namespace voxtane::gui {

namespace {

// Quitting the program with its one window is closing that window for good:
// the window's own end (which saves its size and ends the process) runs.
void on_quit(GSimpleAction*, GVariant*, gpointer application) {
    GListPtr windows(g_list_copy(gtk_application_get_windows(GTK_APPLICATION(application))));
    for (GList* item = windows.get(); item; item = item->next) gtk_widget_destroy(GTK_WIDGET(item->data));
}

// The same as the title bar's close button.
void on_close(GSimpleAction*, GVariant*, gpointer window) {
    gtk_window_close(GTK_WINDOW(window));
}

}  // namespace

void install_window_shortcuts(GtkApplication* application, GtkWindow* window) {
    GObjectPtr<GSimpleAction> quit(g_simple_action_new("quit", nullptr));
    g_signal_connect(quit.get(), "activate", G_CALLBACK(on_quit), application);
    g_action_map_add_action(G_ACTION_MAP(application), G_ACTION(quit.get()));

    GObjectPtr<GSimpleActionGroup> window_actions(g_simple_action_group_new());
    GObjectPtr<GSimpleAction> close(g_simple_action_new("close", nullptr));
    g_signal_connect(close.get(), "activate", G_CALLBACK(on_close), window);
    g_action_map_add_action(G_ACTION_MAP(window_actions.get()), G_ACTION(close.get()));
    gtk_widget_insert_action_group(GTK_WIDGET(window), "win", G_ACTION_GROUP(window_actions.get()));

    const gchar* const quit_keys[] = {"<Primary>q", nullptr};
    const gchar* const close_keys[] = {"<Primary>w", nullptr};
    gtk_application_set_accels_for_action(application, "app.quit", quit_keys);
    gtk_application_set_accels_for_action(application, "win.close", close_keys);
}

}  // namespace voxtane::gui
