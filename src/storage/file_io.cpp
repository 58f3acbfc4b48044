#include "storage/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>

#include "common/os_error.hpp"
#include "common/temporary_file.hpp"
#include "common/unique_fd.hpp"

namespace voxtane {

std::optional<std::string> read_whole_file(const std::filesystem::path& path, FinalLink link) {
    return read_whole_file_at(AT_FDCWD, path.string(), link);
}

std::optional<std::string> read_whole_file_at(int folder_fd, const std::string& name, FinalLink link) {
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
        static_cast<std::uintmax_t>(opened.st_size) > max_read_file_bytes)
        return std::nullopt;
    std::string content;
    content.reserve(static_cast<std::size_t>(opened.st_size));
    std::array<char, 8192> buffer;
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return content;
        content.append(buffer.data(), static_cast<std::size_t>(got));
        // It may grow while it is read.
        if (content.size() > max_read_file_bytes) return std::nullopt;
    }
}

namespace {

std::expected<void, std::string> fill_and_place(int folder_fd, TemporaryFile& temporary, const std::string& target,
                                                std::string_view bytes, mode_t mode, ReplacedMode replaced) {
    // The umask may have taken bits from the mode asked for at creation.
    struct stat existing {};
    if (replaced == ReplacedMode::keep && ::fstatat(folder_fd, target.c_str(), &existing, 0) == 0 &&
        S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;
    if (::fchmod(temporary.fd(), mode) != 0) return std::unexpected(os_error_text(errno));
    if (auto written = temporary.write(bytes); !written) return written;
    // Without this a crash soon after the rename could leave an empty file in place of both versions.
    if (::fsync(temporary.fd()) != 0) return std::unexpected(os_error_text(errno));
    if (auto closed = temporary.close(); !closed) return closed;
    if (auto placed = temporary.place_as(target); !placed) return std::unexpected(os_error_text(placed.error()));
    return {};
}

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                                              ReplacedMode replaced) {
    // Only looked up in, never listed: a folder the user may enter but not read still takes the file.
    UniqueFd folder(
        ::open(target.parent_path().empty() ? "." : target.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::unexpected(os_error_text(errno));
    return replace_file_at(folder.get(), target.filename().string(), bytes, mode, replaced);
}

std::expected<void, std::string> replace_file_at(int folder_fd, const std::string& name, std::string_view bytes,
                                                 mode_t mode, ReplacedMode replaced) {
    // Renaming over a file needs only a writable folder. A file that keeps its
    // own mode is refused as writing into it would be, so one made read-only
    // (or unreadable, which a copied mode would make every later load count
    // as damaged and start afresh) fails the save with the system's text.
    struct stat existing {};
    if (replaced == ReplacedMode::keep && ::fstatat(folder_fd, name.c_str(), &existing, 0) == 0 &&
        S_ISREG(existing.st_mode) && ::faccessat(folder_fd, name.c_str(), W_OK, AT_EACCESS) != 0)
        return std::unexpected(os_error_text(errno));
    // A private file is private from its first byte on, not only once renamed.
    auto temporary = TemporaryFile::create(folder_fd, "." + name + ".", ".tmp", mode);
    if (!temporary) return std::unexpected(os_error_text(temporary.error().error_number));
    // A write that fails leaves the new file to its owner, which removes it.
    return fill_and_place(folder_fd, *temporary, name, bytes, mode, replaced);
}

}  // namespace voxtane
