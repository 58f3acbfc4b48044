#pragma once
// Connects the page's window.voxtane.invoke to the command dispatcher.

#include <webkit2/webkit2.h>

#include "app/commands.hpp"

namespace voxtane::gui {

// The page's calls, sent by the bridge script as requests of the page's own
// scheme, and the dispatcher that answers them.
struct CommandBridge;

// Adds the bridge script to `manager` and returns the bridge that answers its
// calls through `dispatcher`, but only calls from the top frame's bridge
// script and only while `view` shows the program's own page. The bridge lives
// as long as the process; `view` and `dispatcher` must too.
CommandBridge& install_command_bridge(WebKitUserContentManager* manager, WebKitWebView* view, Dispatcher& dispatcher);

// Takes `request` when it is addressed to the bridge: answers it when it is a
// call of the bridge script, refuses it otherwise, and returns true. Returns
// false for any other request, which is left to the caller.
bool answer_bridge_call(CommandBridge& bridge, WebKitURISchemeRequest* request);

// True when `uri` is a document of the embedded page.
[[nodiscard]] bool is_app_page(const char* uri);

}  // namespace voxtane::gui
