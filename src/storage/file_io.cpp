#include "storage/file_io.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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
    return read_regular_file_at(folder_fd, name, max_read_file_bytes, link);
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
    // Locked until it is renamed, through a descriptor of its own that outlives
    // the close before the rename: remove_interrupted_saves takes an unlocked
    // file of this name for one whose save was killed, and removes it.
    // Where the file system takes no locks, the remover's own lock fails too
    // and it leaves the file alone.
    UniqueFd save_lock(::fcntl(temporary->fd(), F_DUPFD_CLOEXEC, 0));
    if (save_lock) (void)::flock(save_lock.get(), LOCK_EX | LOCK_NB);
    // A write that fails leaves the new file to its owner, which removes it.
    return fill_and_place(folder_fd, *temporary, name, bytes, mode, replaced);
}

}  // namespace voxtane
