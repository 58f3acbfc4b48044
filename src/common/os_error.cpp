#include "common/os_error.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace voxtane {

std::string os_error_text(int error_number) {
    return std::generic_category().message(error_number);
}

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::unexpected(os_error_text(errno));
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

}  // namespace voxtane
