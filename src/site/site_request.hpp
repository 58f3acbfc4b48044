#pragma once
// The one operation that talks to the site's desktop API.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "common/command_error.hpp"

namespace voxtane {

enum class Method { get, post, put, del };

inline constexpr auto site_time_limit = std::chrono::seconds{15};
// The largest answer body taken from the site; its answers are a few kilobytes.
inline constexpr std::size_t max_site_answer_bytes = 64 * 1024;

// Sends one request to site_base_url() + "/api/v1" + path. Answers the body as
// JSON (null when empty or not JSON) for a 2xx status, else "network",
// "revoked" or "server" (also for a body larger than max_site_answer_bytes).
[[nodiscard]] Result<Json> site_request(Method method, const std::string& path, const std::optional<std::string>& token,
                                        const std::optional<Json>& body,
                                        std::chrono::milliseconds time_limit = site_time_limit);

}  // namespace voxtane
