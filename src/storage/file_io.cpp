#include "storage/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "common/random_hex.hpp"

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

// A name no other writer picks: several threads or processes may save at once.
std::expected<std::string, std::string> temporary_name_for(const std::string& name) {
    auto suffix = random_hex(8);
    if (!suffix) return std::unexpected(os_error_text(suffix.error()));
    return "." + name + "." + *suffix + ".tmp";
}

struct CreatedTemporary {
    std::string name;
    UniqueFd fd;
};

std::expected<CreatedTemporary, std::string> create_temporary_beside(int folder_fd, const std::string& target,
                                                                     mode_t creation_mode) {
    for (int attempt = 0;; ++attempt) {
        auto name = temporary_name_for(target);
        if (!name) return std::unexpected(name.error());
        UniqueFd fd(
            ::openat(folder_fd, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, creation_mode));
        if (fd) return CreatedTemporary{std::move(*name), std::move(fd)};
        if (errno != EEXIST || attempt == 8) return std::unexpected(os_error_text(errno));
    }
}

std::expected<void, std::string> fill_and_place(int folder_fd, CreatedTemporary& temporary, const std::string& target,
                                                std::string_view bytes, mode_t mode, ReplacedMode replaced) {
    // The umask may have taken bits from the mode asked for at creation.
    struct stat existing {};
    if (replaced == ReplacedMode::keep && ::fstatat(folder_fd, target.c_str(), &existing, 0) == 0 &&
        S_ISREG(existing.st_mode))
        mode = existing.st_mode & 07777;
    if (::fchmod(temporary.fd.get(), mode) != 0) return std::unexpected(os_error_text(errno));
    if (auto written = write_all(temporary.fd.get(), bytes); !written) return written;
    // Without this a crash soon after the rename could leave an empty file in place of both versions.
    if (::fsync(temporary.fd.get()) != 0) return std::unexpected(os_error_text(errno));
    if (auto closed = temporary.fd.close(); !closed) return closed;
    if (::renameat(folder_fd, temporary.name.c_str(), folder_fd, target.c_str()) != 0)
        return std::unexpected(os_error_text(errno));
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
    auto temporary = create_temporary_beside(folder_fd, name, mode);
    if (!temporary) return std::unexpected(temporary.error());
    auto placed = fill_and_place(folder_fd, *temporary, name, bytes, mode, replaced);
    if (!placed) ::unlinkat(folder_fd, temporary->name.c_str(), 0);
    return placed;
}

}  // namespace voxtane
