#pragma once
// The page keeps its language in local storage, which the web view holds in
// memory only. This carries that one entry over from one run to the next.

#include <webkit2/webkit2.h>

namespace voxtane::gui {

// Before the page's scripts run, puts the remembered language into its local
// storage under "locale", and remembers every language the page saves there
// afterwards. Only the top frame of the program's own page is heard, while
// `view` shows it; `view` must outlive the manager's use.
void install_locale_memory(WebKitUserContentManager* manager, WebKitWebView* view);

}  // namespace voxtane::gui
