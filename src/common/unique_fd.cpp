/*
 * Closes the held descriptor silently on reset and destruction, or reporting the outcome through
 * close; -1 means empty.
 */
#include "common/unique_fd.hpp"

#include <unistd.h>

#include <cerrno>

#include "common/os_error.hpp"

namespace voxtane {

void UniqueFd::reset(int fd) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
}

std::expected<void, std::string> UniqueFd::close() {
    // Emptied before closing, so the destructor never closes it again.
    int fd = std::exchange(m_fd, -1);
    if (fd >= 0 && ::close(fd) != 0) return std::unexpected(os_error_text(errno));
    return {};
}

}  // namespace voxtane
