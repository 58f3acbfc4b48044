#pragma once
// The right-click menu of the page: the program is not a browser, so the web
// view's own navigation items (Back, Forward, Stop, Reload) never show.

#include <webkit2/webkit2.h>

namespace voxtane::gui {

// Keeps only Copy in every menu the view would open, and opens none when
// there is nothing to copy: Copy shows on selected text, and only there.
void limit_context_menu(WebKitWebView* view);

}  // namespace voxtane::gui
