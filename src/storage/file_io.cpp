#include "storage/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "common/random_hex.hpp"

namespace voxtane {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    std::string content;
    std::array<char, 8192> buffer;
    for (;;) {
        ssize_t got = ::read(fd.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return content;
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
}

namespace {

// A name no other writer picks: several threads or processes may save at once.
std::expected<std::filesystem::path, std::string> temporary_name_beside(const std::filesystem::path& target) {
    auto suffix = random_hex(8);
    if (!suffix) return std::unexpected(os_error_text(suffix.error()));
    return target.parent_path() / ("." + target.filename().string() + "." + *suffix + ".tmp");
}

struct CreatedTemporary {
    std::filesystem::path path;
    UniqueFd fd;
};

std::expected<CreatedTemporary, std::string> create_temporary_beside(const std::filesystem::path& target,
                                                                     mode_t creation_mode) {
    for (int attempt = 0;; ++attempt) {
        auto name = temporary_name_beside(target);
        if (!name) return std::unexpected(name.error());
        UniqueFd fd(::open(name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creation_mode));
        if (fd) return CreatedTemporary{std::move(*name), std::move(fd)};
        if (errno != EEXIST || attempt == 8) return std::unexpected(os_error_text(errno));
    }
}

std::expected<void, std::string> fill_and_place(CreatedTemporary& temporary, const std::filesystem::path& target,
                                                std::string_view bytes, std::optional<mode_t> mode) {
    struct stat existing{};
    if (mode) {
        if (::fchmod(temporary.fd.get(), *mode) != 0) return std::unexpected(os_error_text(errno));
    } else if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
               ::fchmod(temporary.fd.get(), existing.st_mode & 07777) != 0) {
        return std::unexpected(os_error_text(errno));
    }
    if (auto written = write_all(temporary.fd.get(), bytes); !written) return written;
    // Without this a crash soon after the rename could leave an empty file in place of both versions.
    if (::fsync(temporary.fd.get()) != 0) return std::unexpected(os_error_text(errno));
    if (auto closed = temporary.fd.close(); !closed) return closed;
    if (::rename(temporary.path.c_str(), target.c_str()) != 0) return std::unexpected(os_error_text(errno));
    return {};
}

}  // namespace

std::expected<void, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes,
                                              std::optional<mode_t> mode) {
    // Renaming over a file needs only a writable folder. A file that keeps its
    // own mode is refused as writing into it would be, so one made read-only
    // (or unreadable, which a copied mode would make every later load count
    // as damaged and start afresh) fails the save with the system's text.
    struct stat existing{};
    if (!mode && ::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) &&
        ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return std::unexpected(os_error_text(errno));
    // A private file is private from its first byte on, not only once renamed.
    auto temporary = create_temporary_beside(target, mode ? *mode : mode_t{0666});
    if (!temporary) return std::unexpected(temporary.error());
    auto placed = fill_and_place(*temporary, target, bytes, mode);
    if (!placed) ::unlink(temporary->path.c_str());
    return placed;
}

}  // namespace voxtane
