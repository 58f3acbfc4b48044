#include <gtest/gtest.h>

#include <string>

#include "shell/gtk_main_window.hpp"
#include "shell/window_settings.hpp"

namespace voxtane::gui {
namespace {

// What users see, written out here rather than taken from the program's own settings.
constexpr const char* shown_title = "Voxtane PC Check";
constexpr int start_width = 1040, start_height = 720;
constexpr int minimum_width = 780, minimum_height = 600;

TEST(MainWindow, HasTheTitleAndSizesUsersSeeAndIsFoundByItsLabel) {
    GtkWidget* content = gtk_label_new("page");
    GtkWindow* window = create_main_window(content);

    EXPECT_EQ(find_window(main_window_label), window);
    EXPECT_EQ(find_window("other"), nullptr);
    EXPECT_EQ(std::string(gtk_window_get_title(window)), shown_title);
    EXPECT_TRUE(gtk_window_get_resizable(window));

    int width = 0, height = 0;
    gtk_window_get_default_size(window, &width, &height);
    EXPECT_EQ(width, start_width);
    EXPECT_EQ(height, start_height);

    // Shrinking below the minimum is refused by GTK itself once the window is up.
    gtk_widget_show_all(GTK_WIDGET(window));
    GtkRequisition minimum{};
    gtk_widget_get_preferred_size(GTK_WIDGET(window), &minimum, nullptr);
    EXPECT_EQ(minimum.width, minimum_width);
    EXPECT_EQ(minimum.height, minimum_height);

    gtk_widget_destroy(GTK_WIDGET(window));
    EXPECT_EQ(find_window(main_window_label), nullptr);
}

}  // namespace
}  // namespace voxtane::gui
