#include "storage/token_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.hpp"
#include "common/utf8.hpp"
#include "storage/data_folder.hpp"
#include "storage/file_io.hpp"
#include "storage/install_id.hpp"
#include "storage/interrupted_saves.hpp"
#include "storage/secret_service.hpp"

namespace voxtane {

namespace {

SecretEntry entry_for(const std::string& install_id) {
    return SecretEntry(std::string(token_service_name), install_id);
}

std::string token_file_name(const std::string& install_id) {
    return "device-token-" + install_id;
}

// Never through a symbolic link, and only a small regular file: a link to
// some other file of the user's would otherwise be sent to the site as the
// token, and a FIFO or device would hang or flood the read.
std::optional<std::string> read_token_file(int folder_fd, const std::string& name) {
    auto content = read_whole_file_at(folder_fd, name, FinalLink::refuse);
    if (!content || !is_valid_utf8(*content)) return std::nullopt;
    auto token = trim_unicode_whitespace(*content);
    if (token.empty()) return std::nullopt;
    return std::string(token);
}

Result<void> write_token_file(int folder_fd, const std::string& name, const std::string& token) {
    // Never through a symbolic link, so a link placed there cannot carry the
    // token into some other file. (The rename below replaces a link rather
    // than follows it; refusing one keeps the store from quietly undoing it.)
    struct stat existing {};
    if (::fstatat(folder_fd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(existing.st_mode))
        return fail(ErrorCode::storage, os_error_text(ELOOP));
    // Written beside and renamed into place, private whatever was there: a
    // write cut short by a full disk leaves the earlier token, never an empty
    // file or a piece of this one that would read back as a token of its own.
    if (auto replaced = replace_file_at(folder_fd, name, token, mode_t{0600}, ReplacedMode::reset); !replaced)
        return fail(ErrorCode::storage, replaced.error());
    return {};
}

}  // namespace

bool is_valid_device_token(std::string_view token) {
    if (token.size() > max_device_token_bytes) return false;
    auto characters = token.substr(0, token.find_last_not_of('=') + 1);
    if (characters.empty()) return false;
    for (unsigned char c : characters) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                             c == '.' || c == '_' || c == '~' || c == '+' || c == '/';
        if (!allowed) return false;
    }
    return true;
}

std::optional<std::filesystem::path> token_file_path(const std::string& install_id) {
    auto folder = token_folder();
    if (!folder || !is_install_id(install_id)) return std::nullopt;
    return *folder / token_file_name(install_id);
}

namespace {

KeyringAnswer keyring_answer_of(const SecretFailure& failure) {
    switch (failure.trouble) {
        case SecretTrouble::no_service: return KeyringAnswer::absent;
        case SecretTrouble::asking: return KeyringAnswer::asking;
        case SecretTrouble::unreadable: return KeyringAnswer::unreadable;
    }
    return KeyringAnswer::unreadable;
}

std::optional<FoundToken> find_token_file(const std::string& install_id) {
    auto folder = token_folder();
    if (!folder || !is_install_id(install_id)) return std::nullopt;
    // In a folder others can change, a file there may be anyone's token: none counts.
    auto opened = open_private_folder(*folder);
    if (!opened) return std::nullopt;
    auto token = read_token_file(opened->get(), token_file_name(install_id));
    if (!token) return std::nullopt;
    return FoundToken{std::move(*token), TokenPlace::file};
}

// By name in the checked folder, never along a path: an install id from a
// planted state file must not name some other file, and in a folder others
// can write the file of that name may be anyone's. A save of the token that
// was killed before its rename left the token in a temporary file, which goes
// too.
void delete_token_file(const std::string& install_id) {
    auto folder = token_folder();
    if (!folder || !is_install_id(install_id)) return;
    auto opened = open_private_folder(*folder);
    if (!opened) return;
    ::unlinkat(opened->get(), token_file_name(install_id).c_str(), 0);
    remove_interrupted_saves(opened->get());
}

}  // namespace

std::string_view to_string(TokenPlace place) {
    return place == TokenPlace::keyring ? "keyring" : "file";
}

TokenSearch search_device_token(const std::string& install_id, PromptPolicy policy) {
    TokenSearch search;
    // The secret store's answer is returned as it is; only the file is trimmed.
    auto secret = entry_for(install_id).secret(policy);
    if (secret && *secret) {
        search.found = FoundToken{**secret, TokenPlace::keyring};
    } else {
        if (!secret) search.keyring = keyring_answer_of(secret.error());
        search.found = find_token_file(install_id);
    }
    if (search.found && !is_valid_device_token(search.found->token)) search.found.reset();
    return search;
}

TokenPlace token_home(const TokenSearch& search) {
    if (search.found) return search.found->place;
    return search.keyring == KeyringAnswer::absent ? TokenPlace::file : TokenPlace::keyring;
}

std::optional<FoundToken> find_device_token(const std::string& install_id) {
    return search_device_token(install_id).found;
}

std::optional<std::string> read_device_token(const std::string& install_id) {
    auto found = find_device_token(install_id);
    if (!found) return std::nullopt;
    return std::move(found->token);
}

Result<void> store_device_token(const std::string& install_id, const std::string& token) {
    if (token.size() > max_device_token_bytes)
        return fail(ErrorCode::storage,
                    "The token is longer than " + std::to_string(max_device_token_bytes) + " bytes");
    // Why the secret store refused does not matter here: the file takes the token instead.
    if (entry_for(install_id).set_secret(token)) return {};
    auto folder = token_folder();
    if (!folder) return fail(ErrorCode::storage, "No data folder");
    if (!is_install_id(install_id)) return fail(ErrorCode::storage, "Not an install id");
    // Others could read the token there, or put their own in its place.
    auto opened = open_private_folder(*folder);
    if (!opened) return fail(ErrorCode::storage, opened.error());
    return write_token_file(opened->get(), token_file_name(install_id), token);
}

void delete_device_token(const std::string& install_id) {
    (void)entry_for(install_id).remove();
    delete_token_file(install_id);
}

}  // namespace voxtane
