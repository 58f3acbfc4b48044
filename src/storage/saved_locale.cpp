/*
 * Stores the page's language as a small private file in the state folder and reads it back,
 * accepting only the page's two languages in either direction.
 */
#include "storage/saved_locale.hpp"

#include "storage/data_folder.hpp"
#include "storage/file_io.hpp"

namespace voxtane {

namespace {

constexpr const char* locale_file_name = "locale";

}  // namespace

bool is_page_locale(std::string_view locale) {
    return locale == "en" || locale == "fr";
}

std::optional<std::string> read_saved_locale() {
    auto folder = app_state_folder();
    if (!folder) return std::nullopt;
    auto text = read_whole_file(*folder / locale_file_name, FinalLink::refuse);
    // The whole file must equal a language code, so a file holding "en" followed by a newline is
    // rejected.
    if (!text || !is_page_locale(*text)) return std::nullopt;
    return text;
}

bool save_locale(std::string_view locale) {
    if (!is_page_locale(locale)) return false;
    auto folder = app_state_folder();
    if (!folder || !create_private_folders(*folder)) return false;
    return replace_file(*folder / locale_file_name, locale, mode_t{0600}, ReplacedMode::reset).has_value();
}

}  // namespace voxtane
