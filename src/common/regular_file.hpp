#pragma once
// The one way the program reads a file whole: only a regular file, opened
// without blocking, and only up to a size fit for what the file should hold.

#include <cstddef>
#include <optional>
#include <string>

namespace voxtane {

// Whether a symbolic link as the last part of a name is followed or refused.
enum class FinalLink { follow, refuse };

// The bytes of `name` (relative to the folder open as `folder_fd`, or
// AT_FDCWD) when it is a regular file of at most `max_bytes`, else nothing:
// a FIFO, a device, a folder or a bigger file is refused without blocking,
// and a file that grows past `max_bytes` while it is read is refused too.
// Files of /proc and /sys call themselves empty; they count by what is read.
[[nodiscard]] std::optional<std::string> read_regular_file_at(int folder_fd, const std::string& name,
                                                              std::size_t max_bytes,
                                                              FinalLink link = FinalLink::follow);

}  // namespace voxtane
