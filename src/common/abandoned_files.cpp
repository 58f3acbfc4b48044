#include "common/abandoned_files.hpp"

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

using DirPtr = std::unique_ptr<DIR, ReleaseWith<closedir>>;

std::vector<std::string> names_in(int folder_fd, bool (*is_ours)(std::string_view)) {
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
        if (is_ours(entry->d_name)) names.emplace_back(entry->d_name);
    return names;
}

}  // namespace

void remove_abandoned_files(int folder_fd, bool (*is_ours)(std::string_view name)) {
    for (const auto& name : names_in(folder_fd, is_ours)) {
        // Never through a link, and without blocking on a FIFO put there.
        UniqueFd file(::openat(folder_fd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (!file) continue;
        struct stat status {};
        if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) continue;
        // Held by a save or a download that is still running, in this process or another.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        ::unlinkat(folder_fd, name.c_str(), 0);
    }
}

}  // namespace voxtane
