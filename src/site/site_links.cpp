#include "site/site_links.hpp"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <iostream>

#include "common/app_identity.hpp"
#include "common/curl_handles.hpp"
#include "common/utf8.hpp"
#include "scan/scan_env.hpp"
#include "site/device_name.hpp"

namespace voxtane {

std::string site_base_url() {
    std::string base(production_site_origin);
    if (const char* value = std::getenv("VOXTANE_SITE_URL"); value && *value && is_valid_utf8(value)) base = value;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

Json app_info() {
    Json info = Json::object();
    info["platformName"] = std::string(platform_name);
    info["siteUrl"] = site_base_url();
    info["version"] = std::string(app_version);
    info["os"] = std::string(os_family);
    // In a Flatpak the keyring that keeps the token is the app's own file,
    // and the page says so.
    info["flatpak"] = this_process_placement() == Placement::flatpak;
    // The name the account will list this PC under: start_link sends exactly
    // this, and the page shows it before anything is sent.
    info["deviceName"] = device_name();
    return info;
}

Result<Json> open_site(const BrowserOpener& open_browser, std::string_view path) {
    const bool is_site_path = !path.empty() && path.front() == '/' && !(path.size() > 1 && path[1] == '/');
    if (!is_site_path) return fail(ErrorCode::server, "Invalid path");
    if (auto opened = open_in_browser(open_browser, site_base_url() + std::string(path)); !opened)
        return std::unexpected(opened.error());
    return Json(nullptr);
}

namespace {

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// A host that only this machine answers for, written as an address: a name
// such as "localhost" could be anyone's.
bool is_loopback_literal(const std::string& host) {
    in_addr ipv4{};
    if (inet_pton(AF_INET, host.c_str(), &ipv4) == 1) return (ntohl(ipv4.s_addr) >> 24) == 127;
    return host == "[::1]";
}

// The scheme and host of a full address, as curl reads it, or nothing.
struct SchemeAndHost {
    std::string scheme, host;
    bool has_user;
};
std::optional<SchemeAndHost> read_scheme_and_host(std::string_view address) {
    CurlUrl url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, std::string(address).c_str(), CURLU_ALLOW_SPACE) != CURLUE_OK)
        return std::nullopt;
    auto scheme = curl_url_part(url.get(), CURLUPART_SCHEME);
    auto host = curl_url_part(url.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return std::nullopt;
    const bool has_user = curl_url_part(url.get(), CURLUPART_USER) || curl_url_part(url.get(), CURLUPART_PASSWORD);
    return SchemeAndHost{*scheme, *host, has_user};
}

}  // namespace

std::optional<std::string> refusal_to_open(std::string_view address) {
    // A newline or a tab is dropped by some parsers and kept by others, so the
    // browser could be sent somewhere other than where this check looked.
    if (std::any_of(address.begin(), address.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\'; }))
        return "the address holds control characters or a backslash";
    // Whatever the desktop's opener is handed, it starts the program
    // registered for the scheme: a file:, script or custom-scheme address
    // would run something other than a browser.
    if (!starts_with_ignoring_case(address, "https://") && !starts_with_ignoring_case(address, "http://"))
        return "the address is not an https address";
    auto parts = read_scheme_and_host(address);
    if (!parts) return "the address is not a full web address";
    // "https://voxtane.com@elsewhere/" reads as the site to a person and
    // leads to elsewhere.
    if (parts->has_user) return "the address names a user";
    if (parts->scheme == "https") return std::nullopt;
    // Plain http is for a test site on this machine, never for the real one.
    auto site = read_scheme_and_host(site_base_url());
    if (parts->scheme == "http" && is_loopback_literal(parts->host) && site && site->scheme == "http" &&
        is_loopback_literal(site->host))
        return std::nullopt;
    return "the address is not an https address";
}

Result<void> open_in_browser(const BrowserOpener& open_browser, const std::string& address) {
    if (auto refusal = refusal_to_open(address)) {
        std::cerr << "could not open browser: " << *refusal << '\n';
        return fail(ErrorCode::server, *refusal);
    }
    auto failure = open_browser(address);
    if (!failure) return {};
    std::cerr << "could not open browser: " << *failure << '\n';
    // Answered as a failure, not hidden: the page then tells the user to open
    // the address themselves instead of claiming that a page opened.
    return fail(ErrorCode::server, *failure);
}

}  // namespace voxtane
