#pragma once
// A new file written beside the one it will replace, then renamed over it in
// one step: a reader of the target sees the old content or the new, never a
// part. The state file, the token's fallback file and an update's download
// all replace a file this way.

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "common/unique_fd.hpp"

namespace voxtane {

// Why no temporary file could be made: no random name could be drawn
// (`naming`), or the folder refused the file (`creating`, with EEXIST when
// every name tried was taken).
struct TemporaryFileError {
    enum class Stage { naming, creating } stage;
    int error_number;
};

// Owns a file it created in an open folder, and removes it again when it goes,
// unless it was renamed into place first.
class TemporaryFile {
public:
    // Creates `prefix` followed by random hex digits and `suffix` in the folder
    // open as `folder_fd`, open for writing. A name no other writer picks:
    // several threads or processes may replace the same file at once. The file
    // is never more open than `mode` (the umask may take more), and a symbolic
    // link in its place is refused.
    [[nodiscard]] static std::expected<TemporaryFile, TemporaryFileError> create(int folder_fd, std::string_view prefix,
                                                                                 std::string_view suffix, mode_t mode);

    TemporaryFile(TemporaryFile&& other) noexcept;
    TemporaryFile& operator=(TemporaryFile&&) = delete;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile();

    [[nodiscard]] int fd() const { return m_fd.get(); }
    [[nodiscard]] const std::string& name() const { return m_name; }

    // Writes every byte, going on after interruptions and short writes; a
    // failure answers the system's text.
    [[nodiscard]] std::expected<void, std::string> write(std::string_view bytes);
    // Closes now and reports what close said: on some file systems a failed
    // write only shows up here.
    [[nodiscard]] std::expected<void, std::string> close() { return m_fd.close(); }
    // Renames the file over `target` in the same folder; from then on it is no
    // longer removed. Answers errno on failure.
    [[nodiscard]] std::expected<void, int> place_as(const std::string& target);

private:
    TemporaryFile(int folder_fd, std::string name, UniqueFd fd)
        : m_folder_fd(folder_fd), m_name(std::move(name)), m_fd(std::move(fd)) {}

    int m_folder_fd;
    std::string m_name;
    UniqueFd m_fd;
    bool m_placed = false;
};

}  // namespace voxtane
