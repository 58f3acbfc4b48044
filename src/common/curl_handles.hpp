#pragma once
// What every request of the program shares over libcurl: the owning handles,
// the one process-wide initialisation, and the User-Agent the site knows.

#include <curl/curl.h>

#include <memory>

#include "common/release_with.hpp"

namespace voxtane {

using CurlEasy = std::unique_ptr<CURL, ReleaseWith<curl_easy_cleanup>>;
using CurlHeaders = std::unique_ptr<curl_slist, ReleaseWith<curl_slist_free_all>>;
using CurlUrl = std::unique_ptr<CURLU, ReleaseWith<curl_url_cleanup>>;

inline constexpr const char* user_agent = "VoxtanePCCheck/0.1.0";

// curl_global_init is not safe to race with other curl calls, and requests
// start on many threads (the site's and the update's at once at start-up);
// the first request of any kind does it, once, for the process.
void init_curl_once();

}  // namespace voxtane
