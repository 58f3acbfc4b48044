#pragma once
// The real URL opener behind BrowserOpener.

#include <optional>
#include <string>

namespace voxtane {

// Hands `address` to whatever the desktop names as the handler of its scheme
// (the default browser for http and https). Answers the failure's description,
// or nothing on success. It waits, for a few seconds at most, until the
// desktop says whether a browser opened (in a sandbox the portal says so only
// later), so it belongs on a worker, never on the GUI thread. The launch runs
// on a thread of its own and needs no other thread's loop.
[[nodiscard]] std::optional<std::string> open_in_default_browser(const std::string& address);

}  // namespace voxtane
