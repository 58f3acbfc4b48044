#pragma once
// The device token: in the desktop's Secret Service, or in a 0600 fallback
// file in the token folder when the store cannot take or give it. The token
// is never logged, printed or shown.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/command_error.hpp"
#include "storage/secret_service.hpp"

namespace voxtane {

// The secret-store item's "service" attribute; its "username" is the install id.
inline constexpr std::string_view token_service_name = "voxtane-pc-check";

// A device token is a few hundred bytes; this is ample, and small beside what
// the fallback file's reader takes.
inline constexpr std::size_t max_device_token_bytes = 4096;

// Whether `token` may be a device token: only what a bearer credential may
// hold (one or more letters, digits, "-", ".", "_", "~", "+" or "/", then any
// number of "="), and at most max_device_token_bytes. Anything else could end
// the header it is sent in and add headers of its own, so one from the site is
// not kept, and a stored one is neither read back nor sent.
[[nodiscard]] bool is_valid_device_token(std::string_view token);

// Where a readable token was found.
enum class TokenPlace { keyring, file };

// "keyring" or "file", as the page is told.
[[nodiscard]] std::string_view to_string(TokenPlace place);

struct FoundToken {
    std::string token;
    TokenPlace place;
};

// What the keyring said when asked for the token.
enum class KeyringAnswer {
    answered,    // it answered, with a token or without one
    absent,      // there is no keyring on this desktop: tokens go to the file
    asking,      // it is asking the user for its password; ask again to wait for the answer
    unreadable,  // it did not answer in time, refused, or its prompt was dismissed
};

// A search in both places: the token found (in the keyring, else in the
// file), and what the keyring said. A keyring that could not be read while
// the file holds nothing means "not known", never "not linked".
struct TokenSearch {
    std::optional<FoundToken> found;
    KeyringAnswer keyring = KeyringAnswer::answered;
};

[[nodiscard]] TokenSearch search_device_token(const std::string& install_id, PromptPolicy policy = PromptPolicy::wait);
// Where a token would be kept now: the keyring, unless this desktop has none.
[[nodiscard]] TokenPlace token_home(const TokenSearch& search);

// The fallback file's path; nothing while the token folder is unset, or for an
// install id of another shape, which no file operation of the store takes.
[[nodiscard]] std::optional<std::filesystem::path> token_file_path(const std::string& install_id);
// A token that is not valid counts as none.
[[nodiscard]] std::optional<std::string> read_device_token(const std::string& install_id);
// The same token as read_device_token, and where it came from.
[[nodiscard]] std::optional<FoundToken> find_device_token(const std::string& install_id);
// Where `found` is, or none when no token was found.
[[nodiscard]] inline std::optional<TokenPlace> place_of(const std::optional<FoundToken>& found) {
    return found ? std::optional(found->place) : std::nullopt;
}
// A token longer than max_device_token_bytes fails with "storage": it could
// not be read back.
[[nodiscard]] Result<void> store_device_token(const std::string& install_id, const std::string& token);
// Removes the token from the secret store and the fallback file, and the
// temporaries of the file's saves that were cut short; in a token folder that
// others can write, no file is removed.
void delete_device_token(const std::string& install_id);

}  // namespace voxtane
