#include "common/regular_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "common/unique_fd.hpp"

namespace voxtane {

std::optional<std::string> read_regular_file_at(int folder_fd, const std::string& name, std::size_t max_bytes,
                                                FinalLink link) {
    const bool refuse_link = link == FinalLink::refuse;
    // Looked at first, so that a device or FIFO in its place is never opened
    // (opening some has effects of their own); checked again once open, as
    // the name may have changed in between.
    struct stat named {};
    if (::fstatat(folder_fd, name.c_str(), &named, refuse_link ? AT_SYMLINK_NOFOLLOW : 0) != 0 ||
        !S_ISREG(named.st_mode))
        return std::nullopt;
    // Non-blocking, so that a FIFO put there meanwhile cannot hold the open.
    const int flags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (refuse_link ? O_NOFOLLOW : 0);
    UniqueFd fd(::openat(folder_fd, name.c_str(), flags));
    if (!fd) return std::nullopt;
    struct stat opened {};
    if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) ||
        static_cast<std::uintmax_t>(opened.st_size) > max_bytes)
        return std::nullopt;
    std::string content;
    content.reserve(static_cast<std::size_t>(opened.st_size));
    std::array<char, 16384> buffer;
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        // A sysfs attribute the driver refuses to give fails here.
        if (got < 0) return std::nullopt;
        if (got == 0) return content;
        content.append(buffer.data(), static_cast<std::size_t>(got));
        // It may grow while it is read, and /proc and /sys give no size beforehand.
        if (content.size() > max_bytes) return std::nullopt;
    }
}

}  // namespace voxtane
