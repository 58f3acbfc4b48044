#pragma once
// What a release signature must say about itself. The file signature alone
// only proves that we signed these bytes once; the trusted comment says which
// program, platform and version they are, so an old or foreign package cannot
// be replayed under a newer manifest.

#include <expected>
#include <string>
#include <string_view>

namespace voxtane::update {

// "app:com.voxtane.pccheck\tversion:<version>\tplatform:linux-x86_64": tab-separated
// key:value fields in any order, each of the three exactly once; other keys are ignored.
[[nodiscard]] std::string release_trusted_comment(std::string_view version);

[[nodiscard]] std::expected<void, std::string> check_release_binding(std::string_view trusted_comment,
                                                                     std::string_view manifest_version);

}  // namespace voxtane::update
