#pragma once
// A newer signed release found by an update check: what the page is shown and
// everything the install needs, fixed at check time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace voxtane::update {

// The manifest entry for the platform this program is built for.
inline constexpr std::string_view this_platform = "linux-x86_64";

struct Release {
    std::string version;
    std::optional<std::string> notes;  // plain text, never markup
    std::string url;                   // the package
    std::uint64_t size = 0;            // its exact length in bytes
    std::string signature;             // the whole .minisig text
};

}  // namespace voxtane::update
