/*
 * Creates a file under a fresh random name in an open folder, writes all of it, and renames it
 * over its target in the same folder; the destructor removes the file unless place_as succeeded. A
 * caller writes, may close to learn of write errors that show up late, then places it.
 */
#include "common/temporary_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "common/os_error.hpp"
#include "common/random_hex.hpp"

namespace voxtane {

namespace {

// Eight hex digits make a collision rare; a few more tries make one harmless.
constexpr int creation_attempts = 16;

}  // namespace

std::expected<TemporaryFile, TemporaryFileError> TemporaryFile::create(int folder_fd, std::string_view prefix,
                                                                       std::string_view suffix, mode_t mode) {
    for (int attempt = 0;; ++attempt) {
        auto random = random_hex(8);
        // random_hex(8) gives 16 hex digits, so the name is the prefix, 16 digits and the suffix.
        if (!random) return std::unexpected(TemporaryFileError{TemporaryFileError::Stage::naming, random.error()});
        std::string name = std::string(prefix) + *random + std::string(suffix);
        // O_EXCL makes a name someone else already holds fail with EEXIST instead of opening their
        // file, and O_NOFOLLOW refuses a symbolic link left under the name.
        UniqueFd fd(::openat(folder_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
        if (fd) return TemporaryFile(folder_fd, std::move(name), std::move(fd));
        // Only a taken name is retried; attempts 0 to 15 make 16 tries, after which EEXIST is
        // reported.
        if (errno != EEXIST || attempt + 1 == creation_attempts)
            return std::unexpected(TemporaryFileError{TemporaryFileError::Stage::creating, errno});
    }
}

TemporaryFile::TemporaryFile(TemporaryFile&& other) noexcept
    : m_folder_fd(other.m_folder_fd),
      m_name(std::move(other.m_name)),
      m_fd(std::move(other.m_fd)),
      m_placed(std::exchange(other.m_placed, true)) {}

TemporaryFile::~TemporaryFile() {
    if (!m_placed) ::unlinkat(m_folder_fd, m_name.c_str(), 0);
}

std::expected<void, std::string> TemporaryFile::write(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(m_fd.get(), bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::unexpected(os_error_text(errno));
        // A short write leaves the rest in view for the next round.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}

std::expected<void, int> TemporaryFile::place_as(const std::string& target) {
    if (::renameat(m_folder_fd, m_name.c_str(), m_folder_fd, target.c_str()) != 0) return std::unexpected(errno);
    // Set only after the rename succeeded, so a failed rename still leaves the temporary file to
    // be removed.
    m_placed = true;
    return {};
}

}  // namespace voxtane
