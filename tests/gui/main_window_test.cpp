#include <gtest/gtest.h>

#include <string>

#include "shell/gtk_main_window.hpp"
#include "shell/window_settings.hpp"

namespace voxtane::gui {
namespace {

TEST(MainWindow, IsBuiltFromTheWindowSettingsAndFoundByItsLabel) {
    GtkWidget* content = gtk_label_new("page");
    GtkWindow* window = create_main_window(content);

    EXPECT_EQ(find_window(main_window_label), window);
    EXPECT_EQ(find_window("other"), nullptr);
    EXPECT_EQ(std::string(gtk_window_get_title(window)), std::string(main_window_title));
    EXPECT_TRUE(gtk_window_get_resizable(window));

    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(width, main_window_start_size.width);
    EXPECT_EQ(height, main_window_start_size.height);

    // Shrinking below the minimum is refused by GTK itself once the window is up.
    gtk_widget_show_all(GTK_WIDGET(window));
    GtkRequisition minimum{};
    gtk_widget_get_preferred_size(GTK_WIDGET(window), &minimum, nullptr);
    EXPECT_EQ(minimum.width, main_window_minimum_size.width);
    EXPECT_EQ(minimum.height, main_window_minimum_size.height);

    gtk_widget_destroy(GTK_WIDGET(window));
    EXPECT_EQ(find_window(main_window_label), nullptr);
}

}  // namespace
}  // namespace voxtane::gui
