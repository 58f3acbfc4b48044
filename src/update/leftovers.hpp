#pragma once
// The temporary file an update is downloaded into, and what is left of one when
// the program was ended during the download.

#include <cstddef>
#include <filesystem>
#include <string_view>

namespace voxtane::update {

// The download's file beside the program: this prefix and 16 lowercase hex digits.
inline constexpr std::string_view update_temporary_prefix = ".voxtane-update-";
inline constexpr std::size_t update_temporary_hex_digits = 16;

[[nodiscard]] bool is_update_temporary_name(std::string_view name);

// Removes, from the folder open as `folder_fd`, the regular files of this user
// that carry the download's name and that no download holds locked (a
// download in progress keeps an exclusive lock on its file). Nothing else is
// touched, and nothing is reported: a file that stays is tried again next time.
void remove_update_leftovers(int folder_fd);
// The same for the folder that holds `program_file`.
void remove_update_leftovers_beside(const std::filesystem::path& program_file);

}  // namespace voxtane::update
