#pragma once
// Where the program keeps its files: the user's data home joined with the
// application id. Resolved anew each time it is needed.

#include <filesystem>
#include <optional>

namespace voxtane {

// XDG_DATA_HOME when it is absolute, else HOME (or the password database's
// home when HOME is unset or empty) followed by ".local/share"; then the
// application id. Nothing when no home can be found.
[[nodiscard]] std::optional<std::filesystem::path> app_data_folder();

// The token store's fallback folder, fixed once at start-up by init_token_folder.
[[nodiscard]] std::optional<std::filesystem::path> token_folder();

// Resolves the data folder, creates it (failure ignored) and remembers it as
// the token folder; leaves the token folder unset when there is no data home.
void init_token_folder();

// Tests fix or clear the token folder directly.
void set_token_folder(std::optional<std::filesystem::path> folder);

}  // namespace voxtane
