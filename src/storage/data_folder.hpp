#pragma once
// Where the program keeps its files: the user's data home joined with the
// application id, and the state home likewise for what only describes the
// desktop (the window's size). Resolved anew each time they are needed.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "common/unique_fd.hpp"
#include "storage/file_io.hpp"

namespace voxtane {

// XDG_DATA_HOME when it is absolute, else HOME (or the password database's
// home when HOME is unset or empty) followed by ".local/share"; then the
// application id. Nothing when no home can be found.
[[nodiscard]] std::optional<std::filesystem::path> app_data_folder();

// The same rule with XDG_STATE_HOME and ".local/state".
[[nodiscard]] std::optional<std::filesystem::path> app_state_folder();

// Creates `folder` and its missing parents, each one 0700 whatever the umask,
// as the data-home rules ask; existing folders are left as they are. Answers
// the operating system's text when a part cannot be created or is no folder.
[[nodiscard]] std::expected<void, std::string> create_private_folders(const std::filesystem::path& folder);

// `folder`, opened for looking up names in it, when nobody but this user can
// change what it holds: it belongs to the effective user, and neither group
// nor others may write it. Else the operating system's text, or
// not_private_folder_text.
[[nodiscard]] std::expected<UniqueFd, std::string> open_private_folder(const std::filesystem::path& folder);
inline constexpr std::string_view not_private_folder_text = "Data folder can be changed by other users";

enum class MadePrivate { no, yes };

// Makes the data folder fit to keep a token, before a link asks the site for
// one: created private when missing; when it is this user's own but group or
// others may write it, narrowed to 0700 (MadePrivate::yes). A folder of
// another user, or one that cannot be narrowed, is refused with what to do.
[[nodiscard]] std::expected<MadePrivate, std::string> make_data_folder_private();

// The token store's fallback folder, fixed once at start-up by init_token_folder.
[[nodiscard]] std::optional<std::filesystem::path> token_folder();

// Resolves the data folder, creates it privately (failure ignored) and remembers it as
// the token folder; leaves the token folder unset when there is no data home.
// Removes what saves killed before their end left in the data and state
// folders (remove_interrupted_saves), where nobody else can write.
void init_token_folder();

// Tests fix or clear the token folder directly.
void set_token_folder(std::optional<std::filesystem::path> folder);

}  // namespace voxtane
