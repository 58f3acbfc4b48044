#pragma once
// Whole-file reads and writes with the operating system's error text, for the
// state file and the token's fallback file.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "common/os_error.hpp"
#include "common/unique_fd.hpp"

namespace voxtane {

// The file's bytes, or nothing when it cannot be opened or read.
[[nodiscard]] std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Replaces `target` so that a reader sees either the old content or the new,
// never a part: the bytes go to a new file in the same folder, reach the disk,
// and the new file is renamed over the target. A write that fails leaves the
// target as it was and removes the new file. A new file is created 0666
// before the umask; one that replaces an existing file takes over its mode.
// With `mode`, the file has exactly that mode from its creation on.
[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                                            std::optional<mode_t> mode = std::nullopt);

}  // namespace voxtane
