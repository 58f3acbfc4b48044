#pragma once
// The release manifest published next to the packages:
//   {"version": "1.2.0", "notes": "..." | null, "pub_date": "2024-05-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "size": 123, "signature": "<.minisig text>"}}}

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "update/release.hpp"

namespace voxtane::update {

// No package is ever larger than this; a manifest that says otherwise is refused
// rather than believed.
inline constexpr std::uint64_t package_size_limit = 512ull * 1024 * 1024;

// What a manifest offers this platform: the release, or nothing when it has no
// entry for it. A malformed manifest is an error, never "nothing".
[[nodiscard]] std::expected<std::optional<Release>, std::string> parse_manifest(std::string_view text);

// https, or plain http to a literal loopback address (local trials and tests).
[[nodiscard]] bool is_allowed_url(std::string_view url);

}  // namespace voxtane::update
