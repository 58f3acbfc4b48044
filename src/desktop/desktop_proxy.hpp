#pragma once
// The proxy the desktop chose for an address. GNOME and KDE keep it in their
// settings and a sandbox gets it from the proxy portal; none of them sets the
// environment variables that libcurl reads, so without this a PC behind a
// proxy reaches the site from the browser and not from here.

#include <optional>
#include <string>
#include <vector>

namespace voxtane {

// The first proxy of `answers` (a proxy resolver's list, best first) that
// libcurl can use, written as libcurl takes it; none for "direct://", which
// leaves libcurl to its own rule (the proxy variables). A "socks://" answer,
// GNOME's own spelling, is SOCKS 5 with the name resolved by the proxy.
[[nodiscard]] std::optional<std::string> usable_proxy(const std::vector<std::string>& answers);

// Asks the desktop's proxy resolver (GIO's default: the desktop's settings,
// libproxy, or the portal in a sandbox) which proxy serves `url`. Blocks
// while the resolver asks its sources, so only a worker may call it.
// Nothing when the answer is "direct" or the resolver fails.
[[nodiscard]] std::optional<std::string> desktop_proxy_for(const std::string& url);

// `proxy` as it may be shown: without a user name or password, which a
// proxy address may carry.
[[nodiscard]] std::string shown_proxy(const std::string& proxy);

}  // namespace voxtane
