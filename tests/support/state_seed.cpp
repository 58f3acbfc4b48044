/*
 * Writes the state file with raw open and write calls and reports each failure as a gtest
 * assertion message. load_state_file reads the file back through the program's StateFile.
 */
#include "support/state_seed.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace voxtane::test_support {

testing::AssertionResult seed_state_file(const Stored& stored) {
    auto path = state_file_path();
    if (!path) return testing::AssertionFailure() << "no state file path: " << path.error().message;
    const std::string text = state_file_text(stored);
    // Private when new, as the program makes it; an existing file keeps its mode.
    const int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return testing::AssertionFailure() << "cannot open " << *path << ": " << std::strerror(errno);
    // A short write counts as a failure, and so does a failing close, since an error on close can
    // mean the data never reached the file.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) return testing::AssertionFailure() << "cannot write " << *path;
    return testing::AssertionSuccess();
}

Result<Stored> load_state_file() {
    return StateFile{}.load();
}

}  // namespace voxtane::test_support
