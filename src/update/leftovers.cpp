/*
 * Recognizes the download's temporary file names and removes such files, either in a folder
 * already open or in the folder holding a given program path.
 */
#include "update/leftovers.hpp"

#include <fcntl.h>

#include "common/abandoned_files.hpp"
#include "common/unique_fd.hpp"

namespace voxtane::update {

bool is_update_temporary_name(std::string_view name) {
    if (!name.starts_with(update_temporary_prefix)) return false;
    const auto digits = name.substr(update_temporary_prefix.size());
    // The suffix must be exactly 16 lowercase hex digits; 15 digits or an uppercase letter do not
    // match.
    return digits.size() == update_temporary_hex_digits &&
           digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void remove_update_leftovers(int folder_fd) {
    remove_abandoned_files(folder_fd, is_update_temporary_name);
}

void remove_update_leftovers_beside(const std::filesystem::path& program_file) {
    const auto folder_path = program_file.parent_path();
    // A bare file name has an empty parent, which means the current folder. A folder that cannot
    // be opened is silently skipped.
    UniqueFd folder(::open(folder_path.empty() ? "." : folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder) remove_update_leftovers(folder.get());
}

}  // namespace voxtane::update
