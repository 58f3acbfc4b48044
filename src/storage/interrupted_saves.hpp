#pragma once
// What a save leaves when the program is ended between writing its new file
// and renaming it into place: the new file, under a temporary name, holding
// what was being saved (a device token, for one).

#include <string_view>

namespace voxtane {

// Whether `name` is one of replace_file's new files: "." + the target's name
// + "." + 16 lowercase hex digits + ".tmp".
[[nodiscard]] bool is_save_temporary_name(std::string_view name);

// Removes, from the folder open as `folder_fd`, the regular files of this user
// that carry a save's temporary name and that no save holds locked (a save in
// progress keeps an exclusive lock on its new file until it is renamed).
// Links are not followed and nothing else is touched; a file that stays is
// tried again next time.
void remove_interrupted_saves(int folder_fd);

}  // namespace voxtane
