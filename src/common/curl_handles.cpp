/*
 * Wraps libcurl's process-wide set-up, reading of address parts and proxy option.
 */
#include "common/curl_handles.hpp"

#include <mutex>

namespace voxtane {

void init_curl_once() {
    static std::once_flag done;
    // call_once makes concurrent first callers wait until the single init has finished.
    std::call_once(done, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<std::string> curl_url_part(CURLU* url, CURLUPart part, unsigned int flags) {
    char* raw = nullptr;
    if (curl_url_get(url, part, &raw, flags) != CURLUE_OK || !raw) return std::nullopt;
    // CurlText frees libcurl's buffer with curl_free after it is copied into the returned string.
    CurlText text(raw);
    return std::string(text.get());
}

void route_through_proxy(CURL* curl, const std::string& proxy) {
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
}

}  // namespace voxtane
