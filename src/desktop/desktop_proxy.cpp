/*
 * Turns the desktop's proxy choice for an address into a string libcurl takes, and strips
 * credentials from a proxy for display. desktop_proxy_for asks GIO's default resolver, copies its
 * null-terminated list and hands it to usable_proxy, which walks it best first.
 */
#include "desktop/desktop_proxy.hpp"

#include <gio/gio.h>

#include <array>
#include <string_view>

#include "common/glib_handles.hpp"

namespace voxtane {

namespace {

using GStrvPtr = std::unique_ptr<gchar*, ReleaseWith<g_strfreev>>;

// What libcurl speaks to a proxy, spelled as it takes it.
constexpr std::array<std::string_view, 6> curl_proxy_schemes = {"http://",    "https://",  "socks4://",
                                                                "socks4a://", "socks5://", "socks5h://"};

bool has_prefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (g_ascii_tolower(text[i]) != prefix[i]) return false;
    return true;
}

}  // namespace

std::optional<std::string> usable_proxy(const std::vector<std::string>& answers) {
    for (const auto& answer : answers) {
        // A direct answer ahead of any usable proxy ends the search with none, even when proxies
        // follow it; answers of other schemes are skipped.
        if (has_prefix(answer, "direct://")) return std::nullopt;
        for (auto scheme : curl_proxy_schemes)
            if (has_prefix(answer, scheme)) return answer;
        if (has_prefix(answer, "socks://")) return "socks5h://" + answer.substr(std::string_view("socks://").size());
    }
    return std::nullopt;
}

std::optional<std::string> desktop_proxy_for(const std::string& url) {
    GProxyResolver* resolver = g_proxy_resolver_get_default();
    if (!resolver) return std::nullopt;
    GError* raw_error = nullptr;
    GStrvPtr found(g_proxy_resolver_lookup(resolver, url.c_str(), nullptr, &raw_error));
    // Adopted so that the error is freed; its text is not used, and a failed lookup gives no
    // proxy.
    GErrorPtr error(raw_error);
    if (!found) return std::nullopt;
    std::vector<std::string> answers;
    for (gchar** each = found.get(); *each; ++each) answers.emplace_back(*each);
    return usable_proxy(answers);
}

std::string shown_proxy(const std::string& proxy) {
    const auto scheme_end = proxy.find("://");
    if (scheme_end == std::string::npos) return proxy;
    const auto host_start = scheme_end + 3;
    const auto at = proxy.find('@', host_start);
    const auto path = proxy.find('/', host_start);
    if (at == std::string::npos || (path != std::string::npos && at > path)) return proxy;
    return proxy.substr(0, host_start) + proxy.substr(at + 1);
}

}  // namespace voxtane
