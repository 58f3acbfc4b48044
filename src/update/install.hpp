#pragma once
// Installing a release over the program's file: download next to it, verify,
// then put it in place with one rename.

#include <expected>
#include <filesystem>
#include <string>

#include "update/download.hpp"
#include "update/minisign.hpp"
#include "update/release.hpp"

namespace voxtane::update {

// Whether this program could put a release in place of `program_file` now:
// nothing when it could, else the reason, in the same words an install would
// fail with. A copy that cannot (a package install in a system folder, a
// folder another user may change) is then told to update the way it was
// installed instead of being offered an install that is bound to fail.
[[nodiscard]] std::expected<void, std::string> check_program_replaceable(const std::filesystem::path& program_file);

// Replaces `program_file` with the release's package, or changes nothing.
// The package is written to a private temporary file in the same folder
// (which is why an unwritable folder fails before anything is downloaded),
// hashed while it arrives, checked against `key` and the release's version,
// and only then renamed over the program. On any failure the temporary file
// is removed and the program's file is untouched.
[[nodiscard]] std::expected<void, std::string> install_release(const Release& release, const PublicKey& key,
                                                               const std::filesystem::path& program_file,
                                                               const TransferLimits& limits);

}  // namespace voxtane::update
