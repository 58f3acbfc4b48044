#include "storage/interrupted_saves.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "common/release_with.hpp"
#include "common/unique_fd.hpp"

namespace voxtane {

namespace {

constexpr std::string_view temporary_suffix = ".tmp";
constexpr std::size_t temporary_hex_digits = 16;

using DirPtr = std::unique_ptr<DIR, ReleaseWith<closedir>>;

std::vector<std::string> temporary_names(int folder_fd) {
    std::vector<std::string> names;
    // The listing gets a descriptor of its own: readdir moves the offset it reads from.
    const int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return names;
    DirPtr listing(::fdopendir(listing_fd));
    if (!listing) {
        ::close(listing_fd);
        return names;
    }
    while (const dirent* entry = ::readdir(listing.get()))
        if (is_save_temporary_name(entry->d_name)) names.emplace_back(entry->d_name);
    return names;
}

}  // namespace

bool is_save_temporary_name(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(temporary_suffix)) return false;
    name.remove_prefix(1);
    name.remove_suffix(temporary_suffix.size());
    // The target's own name, a dot, then the digits.
    if (name.size() < temporary_hex_digits + 2) return false;
    const auto digits = name.substr(name.size() - temporary_hex_digits);
    return name[name.size() - temporary_hex_digits - 1] == '.' &&
           digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void remove_interrupted_saves(int folder_fd) {
    for (const auto& name : temporary_names(folder_fd)) {
        // Never through a link, and without blocking on a FIFO put there.
        UniqueFd file(::openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (!file) continue;
        struct stat status {};
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) continue;
        // Held by a save that is still running, in this process or another.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        ::unlinkat(folder_fd, name.c_str(), 0);
    }
}

}  // namespace voxtane
