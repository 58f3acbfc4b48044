#pragma once
// Whole-file reads and writes with the operating system's error text, for the
// state file and the token's fallback file.

#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/regular_file.hpp"

namespace voxtane {

// The largest file the program reads back. It writes a few kilobytes at most
// (a state file with one snapshot and an account summary, a token), so a
// bigger file was not written by it; 16 MiB is thousands of times that, so no
// file of its own is ever refused, and still cheap to hold in memory.
inline constexpr std::size_t max_read_file_bytes = 16 * 1024 * 1024;

// The bytes of a regular file of at most max_read_file_bytes, or nothing when
// it cannot be opened or read or is anything else: a FIFO, a device, a folder
// or a bigger file is refused without blocking and without reading it.
[[nodiscard]] std::optional<std::string> read_whole_file(const std::filesystem::path& path,
                                                         FinalLink link = FinalLink::follow);
// The same for `name` in the folder open as `folder_fd`.
[[nodiscard]] std::optional<std::string> read_whole_file_at(int folder_fd, const std::string& name,
                                                            FinalLink link = FinalLink::follow);

// What mode a replaced file ends with: `mode` always, or the mode of the
// regular file it replaces, if any.
enum class ReplacedMode { reset, keep };

// Replaces `target` so that a reader sees either the old content or the new,
// never a part: the bytes go to a new file in the same folder, reach the disk,
// and the new file is renamed over the target. A write that fails leaves the
// target as it was and removes the new file. The new file is never more open
// than `mode` while it is written, and ends with exactly `mode` whatever the
// umask (or, with ReplacedMode::keep, with the mode of the file it replaces).
[[nodiscard]] std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                                            mode_t mode, ReplacedMode replaced);
// The same for `name` in the folder open as `folder_fd`.
[[nodiscard]] std::expected<void, std::string> replace_file_at(int folder_fd, const std::string& name,
                                                               std::string_view bytes, mode_t mode,
                                                               ReplacedMode replaced);

}  // namespace voxtane
