#pragma once
// Temporary files that a killed process left behind, removed with care: the
// folder may be one that others could once write to, and a file may still be
// in use by a process that is running.

#include <string_view>

namespace voxtane {

// Removes each file in the folder open as `folder_fd` whose name `is_ours`
// accepts, when it is a regular file of this user that no process holds
// locked. A link, a FIFO or another user's file is left alone.
void remove_abandoned_files(int folder_fd, bool (*is_ours)(std::string_view name));

}  // namespace voxtane
