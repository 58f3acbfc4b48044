/*
 * Finds the application's per-user data and state folders from the XDG variables or the home
 * folder, creates folders with owner-only permissions, and checks or narrows an existing data
 * folder so only its owner can write it. The folder that holds tokens is kept behind a
 * reader-writer lock. init_token_folder ties these together at start: it creates the data folder,
 * records it as the token folder, then removes interrupted saves from the data and state folders,
 * each touched only after it passes the private-folder check.
 */
#include "storage/data_folder.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "common/app_identity.hpp"
#include "common/os_error.hpp"
#include "storage/interrupted_saves.hpp"

namespace voxtane {

namespace {

// HOME wins when set and non-empty; otherwise the password entry for the real user id supplies the
// home folder, read into a 16384-byte buffer when sysconf gives no size. Nothing is returned when
// neither yields a non-empty path.
std::optional<std::filesystem::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::filesystem::path(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return std::filesystem::path(found->pw_dir);
    return std::nullopt;
}

// An XDG base folder: the variable when it holds an absolute path, else the
// home folder followed by `below_home`; then the application id.
std::optional<std::filesystem::path> app_folder_in(const char* variable, const char* below_home) {
    std::filesystem::path base;
    // A relative value such as "data" is ignored in favour of the home folder; with XDG_DATA_HOME
    // unset and HOME=/home/u, the result is /home/u/.local/share followed by the application id.
    if (const char* xdg = std::getenv(variable); xdg && xdg[0] == '/') {
        base = xdg;
    } else if (auto home = home_folder()) {
        base = *home / below_home;
    } else {
        return std::nullopt;
    }
    return base / application_id;
}

// Written by set_token_folder under the exclusive lock and read by token_folder under a shared
// one, so a reader on any thread sees a whole path.
std::shared_mutex token_folder_mutex;
std::optional<std::filesystem::path> token_folder_value;

}  // namespace

std::optional<std::filesystem::path> app_data_folder() {
    return app_folder_in("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> app_state_folder() {
    return app_folder_in("XDG_STATE_HOME", ".local/state");
}

std::expected<void, std::string> create_private_folders(const std::filesystem::path& folder) {
    std::filesystem::path part;
    // Walks the path one component at a time: for /a/b it tries "/", "/a", then "/a/b". Only
    // folders this call creates get mode 0700; existing ones keep their mode.
    for (const auto& name : folder) {
        part /= name;
        if (::mkdir(part.c_str(), 0700) == 0) {
            // The umask may have taken the owner's own bits.
            if (::chmod(part.c_str(), 0700) != 0) return std::unexpected(os_error_text(errno));
            continue;
        }
        // errno is saved before stat can overwrite it. A failure on a path that already exists as
        // a folder (EEXIST, or EACCES on "/") is not an error; an existing non-folder reports
        // ENOTDIR.
        const int error = errno;
        struct stat existing {};
        if (::stat(part.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) continue;
        return std::unexpected(os_error_text(error == EEXIST ? ENOTDIR : error));
    }
    return {};
}

std::expected<UniqueFd, std::string> open_private_folder(const std::filesystem::path& folder) {
    // The folder must belong to the effective user and be writable by neither group nor others.
    UniqueFd fd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return std::unexpected(os_error_text(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(os_error_text(errno));
    if (info.st_uid != ::geteuid() || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return std::unexpected(std::string(not_private_folder_text));
    return fd;
}

std::expected<MadePrivate, std::string> make_data_folder_private() {
    auto folder = app_data_folder();
    if (!folder)
        return std::unexpected(std::string("No data folder: neither XDG_DATA_HOME nor a home folder is known"));
    if (auto created = create_private_folders(*folder); !created)
        return std::unexpected("Cannot create the data folder " + folder->string() + ": " + created.error());
    // Opened, not named again: what is checked and narrowed is one folder,
    // even if someone renames another into its place meanwhile.
    UniqueFd fd(::open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) return std::unexpected("Cannot open the data folder " + folder->string() + ": " + os_error_text(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        return std::unexpected("Cannot read the data folder " + folder->string() + ": " + os_error_text(errno));
    if (info.st_uid != ::geteuid())
        return std::unexpected("The data folder " + folder->string() +
                               " belongs to another user, who could read or replace the token kept there. Move it "
                               "away or make it yours (chown), then try again.");
    // Read bits for group or others alone leave the folder as it is; only write bits lead to the
    // fchmod, which then clears the read bits too.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0) return MadePrivate::no;
    if (::fchmod(fd.get(), 0700) != 0)
        return std::unexpected("The data folder " + folder->string() +
                               " can be changed by other users and cannot be "
                               "made private (" +
                               os_error_text(errno) + "). Run chmod 700 on it, then try again.");
    return MadePrivate::yes;
}

std::optional<std::filesystem::path> token_folder() {
    std::shared_lock hold(token_folder_mutex);
    return token_folder_value;
}

void set_token_folder(std::optional<std::filesystem::path> folder) {
    std::unique_lock hold(token_folder_mutex);
    token_folder_value = std::move(folder);
}

void init_token_folder() {
    auto folder = app_data_folder();
    if (!folder) return;
    (void)create_private_folders(*folder);
    set_token_folder(*folder);
    // A save killed between writing and renaming left its new file, which may
    // hold a token; nothing else ever removes it.
    for (const auto& own : {folder, app_state_folder()}) {
        if (!own) continue;
        if (auto opened = open_private_folder(*own)) remove_interrupted_saves(opened->get());
    }
}

}  // namespace voxtane
