#pragma once
// Linking this PC to a site account: the site hands out a device code and a
// short user code, the user approves in the browser, and a poll collects the
// device token.

#include <string>

#include "common/command_error.hpp"
#include "common/host.hpp"
#include "site/site_state.hpp"

namespace voxtane {

// {userCode, verificationUrl, expiresIn, interval, browserOpened}; replaces the
// link in progress. A browser that cannot be opened does not fail the start:
// browserOpened is false and the user opens verificationUrl by hand.
[[nodiscard]] Result<Json> start_link(SiteState& state, const BrowserOpener& open_browser, const std::string& locale);
// {status, account}; stores the token and the account on approval.
[[nodiscard]] Result<Json> poll_link(SiteState& state);
// Forgets the link in progress; null.
Json cancel_link(SiteState& state);
// Opens the verification page of the link in progress again; null, or "server"
// when no browser could be opened.
[[nodiscard]] Result<Json> open_verification(SiteState& state, const BrowserOpener& open_browser);

}  // namespace voxtane
