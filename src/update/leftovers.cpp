#include "update/leftovers.hpp"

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

namespace voxtane::update {

namespace {

using DirPtr = std::unique_ptr<DIR, ReleaseWith<closedir>>;

std::vector<std::string> leftover_names(int folder_fd) {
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
        if (is_update_temporary_name(entry->d_name)) names.emplace_back(entry->d_name);
    return names;
}

}  // namespace

bool is_update_temporary_name(std::string_view name) {
    if (!name.starts_with(update_temporary_prefix)) return false;
    const auto digits = name.substr(update_temporary_prefix.size());
    return digits.size() == update_temporary_hex_digits &&
           digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void remove_update_leftovers(int folder_fd) {
    for (const auto& name : leftover_names(folder_fd)) {
        // Never through a link, and without blocking on a FIFO put there.
        UniqueFd file(::openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (!file) continue;
        struct stat status {};
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) continue;
        // Held by a download that is still running, in this process or another.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        ::unlinkat(folder_fd, name.c_str(), 0);
    }
}

void remove_update_leftovers_beside(const std::filesystem::path& program_file) {
    const auto folder_path = program_file.parent_path();
    UniqueFd folder(::open(folder_path.empty() ? "." : folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) remove_update_leftovers(folder.get());
}

}  // namespace voxtane::update
