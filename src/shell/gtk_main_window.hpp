#pragma once
// The program's one window.

#include <gtk/gtk.h>

#include <string_view>

namespace voxtane::gui {

// The window labelled `main`, holding `content`, at its start size, centred,
// resizable down to its minimum size. Not shown yet.
GtkWindow* create_main_window(GtkWidget* content);

// The open window with `label`, if there is one.
[[nodiscard]] GtkWindow* find_window(std::string_view label);

}  // namespace voxtane::gui
