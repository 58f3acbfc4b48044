#include "shell/gtk_main_window.hpp"

#include <string>

#include "common/app_identity.hpp"
#include "common/glib_handles.hpp"
#include "shell/gtk_monitor_area.hpp"
#include "shell/window_settings.hpp"

namespace voxtane::gui {

GtkWindow* create_main_window(GtkWidget* content) {
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_set_name(GTK_WIDGET(window), std::string(main_window_label).c_str());
    gtk_window_set_title(window, std::string(main_window_title).c_str());
    gtk_window_set_icon_name(window, std::string(application_id).c_str());
    // Both sizes are in logical pixels, so a scale of 2 doubles them on screen:
    // each is kept within the monitor's work area, or the window's lower part
    // (and its buttons) would lie beyond the screen's edge.
    const auto screen = opening_monitor_area();
    const auto start = fit_to_screen({main_window_start_size.width, main_window_start_size.height}, screen);
    const auto minimum = fit_to_screen({main_window_minimum_size.width, main_window_minimum_size.height}, screen);
    gtk_window_set_default_size(window, start.width, start.height);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, TRUE);
    // The minimum belongs to the area inside the frame, which the content fills
    // entirely; asking it of the content keeps the frame out of the sum.
    gtk_widget_set_size_request(content, minimum.width, minimum.height);
    gtk_container_add(GTK_CONTAINER(window), content);
    return window;
}

GtkWindow* find_window(std::string_view label) {
    GtkWindow* found = nullptr;
    GListPtr windows(gtk_window_list_toplevels());
    for (GList* item = windows.get(); item && !found; item = item->next) {
        auto* window = GTK_WINDOW(item->data);
        if (label == gtk_widget_get_name(GTK_WIDGET(window))) found = window;
    }
    return found;
}

}  // namespace voxtane::gui
