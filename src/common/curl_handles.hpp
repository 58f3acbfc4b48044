#pragma once
// What every request of the program shares over libcurl: the owning handles,
// the one process-wide initialisation, and the User-Agent the site knows.

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>

#include "common/release_with.hpp"

namespace voxtane {

using CurlEasy = std::unique_ptr<CURL, ReleaseWith<curl_easy_cleanup>>;
using CurlHeaders = std::unique_ptr<curl_slist, ReleaseWith<curl_slist_free_all>>;
using CurlUrl = std::unique_ptr<CURLU, ReleaseWith<curl_url_cleanup>>;
// Text that libcurl allocated for us, such as a part of a parsed address.
using CurlText = std::unique_ptr<char, ReleaseWith<curl_free>>;

// Follows the build's version, so that the site can tell releases apart.
inline constexpr const char* user_agent = "VoxtanePCCheck/" VOXTANE_VERSION;

// curl_global_init is not safe to race with other curl calls, and requests
// start on many threads (the site's and the update's at once at start-up);
// the first request of any kind does it, once, for the process.
void init_curl_once();

// One part of a parsed address ("https", "127.0.0.1"), or nothing when the
// address has no such part. `flags` are curl_url_get's (CURLU_DEFAULT_PORT).
[[nodiscard]] std::optional<std::string> curl_url_part(CURLU* url, CURLUPart part, unsigned int flags = 0);

// Sends the transfer through `proxy` (an address libcurl takes, such as
// "http://proxy:3128"). The no-proxy variable still holds: whoever sets one
// means it, and libproxy does not read a "*" in it.
void route_through_proxy(CURL* curl, const std::string& proxy);

}  // namespace voxtane
