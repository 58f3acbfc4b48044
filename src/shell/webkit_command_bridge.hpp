#pragma once
// Connects the page's window.voxtane.invoke to the command dispatcher.

#include <webkit2/webkit2.h>

#include "app/commands.hpp"

namespace voxtane::gui {

// Adds the bridge script to `manager` and answers its messages through
// `dispatcher`, but only messages from the top frame's bridge script and only
// while `view` shows the program's own page. Both `view` and `dispatcher`
// must outlive the manager's use.
void install_command_bridge(WebKitUserContentManager* manager, WebKitWebView* view, Dispatcher& dispatcher);

// True when `uri` is a document of the embedded page.
[[nodiscard]] bool is_app_page(const char* uri);

}  // namespace voxtane::gui
