#pragma once
// The web view that shows the embedded page, and the rules that keep it there.

#include <webkit2/webkit2.h>

#include "app/commands.hpp"
#include "shell/gtk_desktop_app.hpp"

namespace voxtane::gui {

// A web view on a context that serves the embedded page, carrying the command
// bridge. It loads the page once and refuses every later navigation (another
// address, a reload) and every new window; a right-click shows no menu but
// Copy on selected text. With automation allowed, WebKitWebDriver's session
// drives this very view. Returns a floating reference, as GTK widgets come.
WebKitWebView* create_app_view(Dispatcher& dispatcher, Automation automation);

}  // namespace voxtane::gui
