#pragma once
// Facts about the program and the site for the page, and opening site pages
// in the user's browser.

#include <optional>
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

// Why `address` may not go to the browser, or nothing when it may: only a
// full https address opens, or an http one on a loopback address while the
// site itself is on loopback, and never one with a user name or password or
// with control characters.
[[nodiscard]] std::optional<std::string> refusal_to_open(std::string_view address);

// Hands `address` to the browser unless refusal_to_open refuses it. A refusal
// or a failure is written to standard error as "could not open browser: " and
// its text, and answered as "server" with that text.
[[nodiscard]] Result<void> open_in_browser(const BrowserOpener& open_browser, const std::string& address);

}  // namespace voxtane
