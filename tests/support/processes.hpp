#pragma once
// Looking at other processes from a test: whether one has ended, and what a
// shell command printed.

#include <sys/types.h>

#include <string>

namespace voxtane::test_support {

// True once `pid` is gone or a zombie waiting for its new parent to reap it.
[[nodiscard]] bool has_ended(pid_t pid);
// Waits up to ten seconds for `pid` to end; answers whether it did.
[[nodiscard]] bool ends_within_a_while(pid_t pid);

struct CommandOutput {
    int status = -1;  // the exit status, or -1 when it did not exit normally
    std::string text;
};
// Runs `command` through the shell and gathers its standard output.
[[nodiscard]] CommandOutput run_command(const std::string& command);

}  // namespace voxtane::test_support
