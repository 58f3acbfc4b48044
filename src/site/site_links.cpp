#include "site/site_links.hpp"

#include <cstdlib>
#include <iostream>

#include "common/app_identity.hpp"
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

Result<void> open_in_browser(const BrowserOpener& open_browser, const std::string& address) {
    auto failure = open_browser(address);
    if (!failure) return {};
    std::cerr << "could not open browser: " << *failure << '\n';
    // Answered as a failure, not hidden: the page then tells the user to open
    // the address themselves instead of claiming that a page opened.
    return fail(ErrorCode::server, *failure);
}

}  // namespace voxtane
