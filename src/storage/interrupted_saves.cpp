/*
 * Recognises the temporary names that replace_file gives its new files, and passes that test to
 * the abandoned-file remover for one folder.
 */
#include "storage/interrupted_saves.hpp"

#include "common/abandoned_files.hpp"

namespace voxtane {

namespace {

constexpr std::string_view temporary_suffix = ".tmp";
constexpr std::size_t temporary_hex_digits = 16;

}  // namespace

bool is_save_temporary_name(std::string_view name) {
    if (!name.starts_with('.') || !name.ends_with(temporary_suffix)) return false;
    name.remove_prefix(1);
    name.remove_suffix(temporary_suffix.size());
    // The target's own name, a dot, then the digits.
    if (name.size() < temporary_hex_digits + 2) return false;
    // After trimming, ".a.0123456789abcdef.tmp" leaves "a.0123456789abcdef": the last 16
    // characters must be hex digits, and the one just before them must be the dot.
    const auto digits = name.substr(name.size() - temporary_hex_digits);
    return name[name.size() - temporary_hex_digits - 1] == '.' &&
           digits.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

void remove_interrupted_saves(int folder_fd) {
    remove_abandoned_files(folder_fd, is_save_temporary_name);
}

}  // namespace voxtane
