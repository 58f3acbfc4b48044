#pragma once
// Facts about the program and the site for the page, and opening site pages
// in the user's browser.

#include <string>
#include <string_view>

#include "common/command_error.hpp"
#include "common/host.hpp"

namespace voxtane {

// VOXTANE_SITE_URL when set, valid UTF-8 and not empty, else the production
// origin; every trailing "/" removed. Read anew on every call.
[[nodiscard]] std::string site_base_url();

// {platformName, siteUrl, version, os, flatpak}
[[nodiscard]] Json app_info();

// Opens the base address followed by `path` ("/" first, not "//"). Fails with
// "server" for a bad path, and with "server" and the opener's text when no
// browser could be started.
Result<Json> open_site(const BrowserOpener& open_browser, std::string_view path);

// Hands `address` to the browser. A failure is written to standard error as
// "could not open browser: " and the opener's text, and answered as "server"
// with that text.
[[nodiscard]] Result<void> open_in_browser(const BrowserOpener& open_browser, const std::string& address);

}  // namespace voxtane
