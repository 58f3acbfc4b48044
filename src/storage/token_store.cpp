#include "storage/token_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/utf8.hpp"
#include "storage/data_folder.hpp"
#include "storage/file_io.hpp"
#include "storage/secret_service.hpp"

namespace voxtane {

namespace {

SecretEntry entry_for(const std::string& install_id) {
    return SecretEntry(std::string(token_service_name), install_id);
}

std::optional<std::string> read_token_file(const std::filesystem::path& path) {
    auto content = read_whole_file(path);
    if (!content || !is_valid_utf8(*content)) return std::nullopt;
    auto token = trim_unicode_whitespace(*content);
    if (token.empty()) return std::nullopt;
    return std::string(token);
}

Result<void> write_token_file(const std::filesystem::path& path, const std::string& token) {
    // Never through a symbolic link, so a link placed there cannot carry the
    // token into some other file. (The rename below replaces a link rather
    // than follows it; refusing one keeps the store from quietly undoing it.)
    struct stat existing{};
    if (::lstat(path.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode))
        return fail(ErrorCode::storage, os_error_text(ELOOP));
    // Written beside and renamed into place, private whatever was there: a
    // write cut short by a full disk leaves the earlier token, never an empty
    // file or a piece of this one that would read back as a token of its own.
    if (auto replaced = replace_file(path, token, mode_t{0600}); !replaced)
        return fail(ErrorCode::storage, replaced.error());
    return {};
}

}  // namespace

std::optional<std::filesystem::path> token_file_path(const std::string& install_id) {
    auto folder = token_folder();
    if (!folder) return std::nullopt;
    return *folder / ("device-token-" + install_id);
}

std::optional<std::string> read_device_token(const std::string& install_id) {
    // The secret store's answer is returned as it is; only the file is trimmed.
    if (auto secret = entry_for(install_id).secret(); secret && *secret) return **secret;
    auto path = token_file_path(install_id);
    if (!path) return std::nullopt;
    return read_token_file(*path);
}

Result<void> store_device_token(const std::string& install_id, const std::string& token) {
    // Why the secret store refused does not matter here: the file takes the token instead.
    if (entry_for(install_id).set_secret(token)) return {};
    auto path = token_file_path(install_id);
    if (!path) return fail(ErrorCode::storage, "No data folder");
    return write_token_file(*path, token);
}

void delete_device_token(const std::string& install_id) {
    (void)entry_for(install_id).remove();
    if (auto path = token_file_path(install_id)) ::unlink(path->c_str());
}

}  // namespace voxtane
