#pragma once
// The real URL opener behind BrowserOpener.

#include <optional>
#include <string>

namespace voxtane {

// Hands `address` to whatever the desktop names as the handler of its scheme
// (the default browser for http and https). Answers the failure's description,
// or nothing on success. From a worker it waits, for a few seconds at most,
// until the desktop says whether a browser opened (in a sandbox the portal
// says so only later); on the GUI thread it answers once the desktop has
// taken the address. Safe to call from any thread.
[[nodiscard]] std::optional<std::string> open_in_default_browser(const std::string& address);

}  // namespace voxtane
