#pragma once
// Fetching the manifest and the package over HTTPS with libcurl, under the
// update path's own rules: every address (redirects included) is https or a
// loopback http address, certificates are verified, bodies are capped and
// every transfer has a time limit.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>

namespace voxtane::update {

struct TransferLimits {
    std::chrono::milliseconds connect{10'000};
    std::chrono::milliseconds manifest_total{15'000};
    std::chrono::milliseconds package_total{15 * 60'000};
    // A transfer slower than this for that long is abandoned, so a stalled
    // server cannot keep an install waiting for the whole total limit.
    std::uint32_t low_speed_bytes_per_second = 1024;
    std::chrono::seconds low_speed_time{30};
};

// Manifests are small; a bigger answer is not a manifest.
inline constexpr std::size_t manifest_size_limit = 64 * 1024;

// Receives the body piece by piece; an error answer stops the transfer with that text.
using BodySink = std::function<std::expected<void, std::string>(std::span<const std::uint8_t>)>;

// GETs `url`, following at most a few redirects that obey the same address
// rule, and hands the 200 answer's body to `sink`. The transfer stops as soon
// as the body passes `body_limit` bytes. Errors are one-line texts.
[[nodiscard]] std::expected<void, std::string> fetch(const std::string& url, std::chrono::milliseconds total_limit,
                                                     const TransferLimits& limits, std::uint64_t body_limit,
                                                     const BodySink& sink);

// The manifest's text, at most manifest_size_limit bytes.
[[nodiscard]] std::expected<std::string, std::string> fetch_manifest(const std::string& url,
                                                                     const TransferLimits& limits);

}  // namespace voxtane::update
