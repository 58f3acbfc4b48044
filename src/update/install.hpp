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
