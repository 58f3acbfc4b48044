#include "update/install.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.hpp"
#include "common/temporary_file.hpp"
#include "common/unique_fd.hpp"
#include "update/leftovers.hpp"
#include "update/release_binding.hpp"

namespace voxtane::update {

namespace {

// The download in progress: a file only we can read, removed again unless it
// was renamed into place.
std::expected<TemporaryFile, std::string> create_download_file(int folder, const std::filesystem::path& folder_path) {
    auto temporary = TemporaryFile::create(folder, update_temporary_prefix, "", 0600);
    if (temporary) {
        // Held for as long as the download runs, so that the leftover
        // cleaning of another install or check leaves this file alone.
        // Nobody else can hold a lock on a file just made.
        (void)flock(temporary->fd(), LOCK_EX | LOCK_NB);
        return std::move(*temporary);
    }
    const auto [stage, error_number] = temporary.error();
    if (stage == TemporaryFileError::Stage::naming)
        return std::unexpected("Cannot create a temporary file in " + folder_path.string() + ": " +
                               os_error_text(error_number));
    if (error_number == EEXIST) return std::unexpected("Cannot create a temporary file in " + folder_path.string());
    return std::unexpected("Cannot write to the program's folder " + folder_path.string() + " (" +
                           os_error_text(error_number) +
                           "); the update was not downloaded. Update the program the way it was installed.");
}

// Whether someone other than us and root can change what `status` describes:
// its owner, or a write bit for group or others. A folder with the sticky bit
// is safe from the write bits, as only a file's owner may then rename or
// remove it. The check is ours alone: an update is never retried with more
// privileges.
bool others_can_change(const struct stat& status) {
    const bool owned_by_us_or_root = status.st_uid == geteuid() || status.st_uid == 0;
    const bool writable_by_others = (status.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    const bool sticky_folder = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX) != 0;
    return !owned_by_us_or_root || (writable_by_others && !sticky_folder);
}

std::string refusal_text(const char* what, const std::filesystem::path& path) {
    return what + path.string() +
           " can be changed by another user, who could swap the update between its check and its start; the update "
           "was not downloaded. Update the program the way it was installed.";
}

// The same for every folder above the program's: whoever may rename one of
// them may put a folder of their own, holding a program of their own, where
// the update is put in place and started.
std::expected<void, std::string> check_folders_above(const std::filesystem::path& folder_path) {
    for (auto above = folder_path.parent_path(); !above.empty(); above = above.parent_path()) {
        struct stat status {};
        if (stat(above.c_str(), &status) != 0)
            return std::unexpected("Cannot read the folder " + above.string() +
                                   " above the program's: " + os_error_text(errno));
        if (others_can_change(status)) return std::unexpected(refusal_text("The folder above the program's ", above));
        if (above == above.parent_path()) break;
    }
    return {};
}

}  // namespace

std::expected<void, std::string> check_program_replaceable(const std::filesystem::path& program_file) {
    const auto folder_path = program_file.parent_path();
    struct stat program_status {};
    if (lstat(program_file.c_str(), &program_status) != 0)
        return std::unexpected("Cannot read the program's file " + program_file.string() + ": " + os_error_text(errno));
    if (!S_ISREG(program_status.st_mode))
        return std::unexpected("The program's file " + program_file.string() + " is not a regular file");
    struct stat folder_status {};
    if (stat(folder_path.c_str(), &folder_status) != 0)
        return std::unexpected("Cannot read the program's folder " + folder_path.string() + ": " +
                               os_error_text(errno));
    if (others_can_change(folder_status)) return std::unexpected(refusal_text("The program's folder ", folder_path));
    if (others_can_change(program_status)) return std::unexpected(refusal_text("The program's file ", program_file));
    if (auto above = check_folders_above(folder_path); !above) return above;
    // The update is written beside the program and renamed over it: both need
    // the folder writable by us, whatever the file's own mode says.
    if (access(folder_path.c_str(), W_OK | X_OK) != 0)
        return std::unexpected("Cannot write to the program's folder " + folder_path.string() + " (" +
                               os_error_text(errno) + "). Update the program the way it was installed.");
    return {};
}

std::expected<void, std::string> install_release(const Release& release, const PublicKey& key,
                                                 const std::filesystem::path& program_file,
                                                 const TransferLimits& limits) {
    // A signature that cannot even be read is refused before any download.
    auto signature = parse_signature(release.signature);
    if (!signature) return std::unexpected(signature.error());

    const auto folder_path = program_file.parent_path();
    const auto file_name = program_file.filename().string();
    UniqueFd folder(open(folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return std::unexpected("Cannot open the program's folder " + folder_path.string() + ": " +
                               os_error_text(errno));
    struct stat program_status {};
    if (fstatat(folder.get(), file_name.c_str(), &program_status, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected("Cannot read the program's file " + program_file.string() + ": " + os_error_text(errno));
    if (!S_ISREG(program_status.st_mode))
        return std::unexpected("The program's file " + program_file.string() + " is not a regular file");
    // The verified file is put in place by name. In a folder another user may
    // write, that user could replace it between the check and the rename, and
    // what then starts at once as the signed release would be theirs.
    struct stat folder_status {};
    if (fstat(folder.get(), &folder_status) != 0)
        return std::unexpected("Cannot read the program's folder " + folder_path.string() + ": " +
                               os_error_text(errno));
    if (others_can_change(folder_status)) return std::unexpected(refusal_text("The program's folder ", folder_path));
    if (others_can_change(program_status)) return std::unexpected(refusal_text("The program's file ", program_file));
    if (auto above = check_folders_above(folder_path); !above) return above;

    // A download cut short by the program's end left its file here; its space comes back now.
    remove_update_leftovers(folder.get());
    auto temporary = create_download_file(folder.get(), folder_path);
    if (!temporary) return std::unexpected(temporary.error());

    FileHasher hasher;
    std::uint64_t written = 0;
    BodySink store = [&](std::span<const std::uint8_t> piece) -> std::expected<void, std::string> {
        hasher.add(piece);
        written += piece.size();
        auto stored = temporary->write({reinterpret_cast<const char*>(piece.data()), piece.size()});
        if (!stored) return std::unexpected("Cannot write the update to disk: " + stored.error());
        return stored;
    };
    if (auto fetched = fetch(release.url, limits.package_total, limits, release.size, store); !fetched)
        return std::unexpected("Could not download the update: " + fetched.error());
    if (written != release.size)
        return std::unexpected("The update download is incomplete: " + std::to_string(written) + " of " +
                               std::to_string(release.size) + " bytes");

    if (auto verified = verify_signature(key, *signature, hasher.finish()); !verified)
        return std::unexpected(verified.error());
    if (auto bound = check_release_binding(signature->trusted_comment, release.version); !bound)
        return std::unexpected(bound.error());

    // From here on only the descriptor we wrote and hashed is used; the file is
    // never opened again by name, so what is renamed is what was verified.
    if (fsync(temporary->fd()) != 0) return std::unexpected("Cannot save the update: " + os_error_text(errno));
    if (fchmod(temporary->fd(), program_status.st_mode & 0777) != 0)
        return std::unexpected("Cannot set the update's permissions: " + os_error_text(errno));
    if (auto placed = temporary->place_as(file_name); !placed)
        return std::unexpected("Cannot put the update in place of " + program_file.string() + ": " +
                               os_error_text(placed.error()));
    // The rename is done; a folder that cannot be flushed only risks losing it
    // in a crash, so a failure here is not reported as a failed install.
    (void)fsync(folder.get());
    return {};
}

}  // namespace voxtane::update
