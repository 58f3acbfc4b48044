#include "shell/gtk_main_window.hpp"

#include <string>

#include "common/app_identity.hpp"
#include "common/glib_handles.hpp"
#include "shell/window_settings.hpp"

namespace voxtane::gui {

GtkWindow* create_main_window(GtkWidget* content) {
    auto* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_set_name(GTK_WIDGET(window), std::string(main_window_label).c_str());
    gtk_window_set_title(window, std::string(main_window_title).c_str());
    gtk_window_set_icon_name(window, std::string(application_id).c_str());
    gtk_window_set_default_size(window, main_window_start_size.width, main_window_start_size.height);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(window, TRUE);
    // The minimum belongs to the area inside the frame, which the content fills
    // entirely; asking it of the content keeps the frame out of the sum.
    gtk_widget_set_size_request(content, main_window_minimum_size.width, main_window_minimum_size.height);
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
