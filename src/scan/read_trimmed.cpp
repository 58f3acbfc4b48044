#include "scan/read_trimmed.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/unique_fd.hpp"
#include "common/utf8.hpp"

namespace voxtane {

std::optional<std::string> read_text(const std::filesystem::path& path) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.valid()) return std::nullopt;
    std::string text;
    char buffer[16384];
    for (;;) {
        ssize_t count = ::read(file.get(), buffer, sizeof buffer);
        if (count > 0) {
            text.append(buffer, static_cast<std::size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            return std::nullopt;  // a folder, or a sysfs attribute the driver refuses to give
        }
    }
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

std::optional<std::string> read_trimmed(const std::filesystem::path& path) {
    auto text = read_text(path);
    if (!text) return std::nullopt;
    return std::string(trim_unicode_whitespace(*text));
}

}  // namespace voxtane
