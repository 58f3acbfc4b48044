#pragma once
// Release versions, read strictly so that an odd string can never pass for a
// newer release.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace voxtane::update {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::vector<std::string> prerelease;  // dot-separated identifiers; empty for a normal release
    std::string build;                    // kept only for display; never part of the order
};

// MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD] with no "v" prefix, no leading zeros in
// numbers and nothing around it; anything else is no version.
[[nodiscard]] std::optional<SemVer> parse_semver(std::string_view text);

// Precedence order: build metadata is ignored, a pre-release sorts before its
// release, numeric identifiers compare as numbers and below alphanumeric ones.
[[nodiscard]] std::strong_ordering compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace voxtane::update
