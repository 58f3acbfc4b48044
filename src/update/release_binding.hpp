#pragma once
// What a release signature must say about itself. The file signature alone
// only proves that we signed these bytes once; the trusted comment says which
// program, platform and version they are, so an old or foreign package cannot
// be replayed under a newer manifest.

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace voxtane::update {

// The one channel this program follows.
inline constexpr std::string_view release_channel = "stable";

// An offer signed longer ago than this is not taken: whoever controls the
// manifest's host could otherwise hold users on an old signed release for
// ever, or pin them to any signed release newer than theirs.
inline constexpr auto release_freshness_limit = std::chrono::days{30};

// "app:com.voxtane.pccheck\tversion:<version>\tplatform:linux-x86_64\tchannel:stable\tsigned:<seconds>":
// tab-separated key:value fields in any order, each exactly once; other keys
// are ignored. `signed` is when the release was signed, in seconds since 1970.
[[nodiscard]] std::string release_trusted_comment(
    std::string_view version,
    std::int64_t signed_at_unix_s =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());

// Whether a trusted comment is fit to be offered at `now_unix_s`: for this
// program's channel, signed within release_freshness_limit. Else the reason.
[[nodiscard]] std::expected<void, std::string> check_release_freshness(std::string_view trusted_comment,
                                                                       std::int64_t now_unix_s);

[[nodiscard]] std::expected<void, std::string> check_release_binding(std::string_view trusted_comment,
                                                                     std::string_view manifest_version);

}  // namespace voxtane::update
