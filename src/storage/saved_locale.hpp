#pragma once
// The page's language, remembered between runs for the web view, which keeps
// no storage of its own on disk: a file "locale" in the state folder (beside
// the window's size) holding "en" or "fr".

#include <optional>
#include <string>
#include <string_view>

namespace voxtane {

// The languages the page has; nothing else is saved or read back.
[[nodiscard]] bool is_page_locale(std::string_view locale);

// The remembered language, or nothing when none was saved or the file holds
// anything but one of the page's languages.
[[nodiscard]] std::optional<std::string> read_saved_locale();

// Remembers `locale` (created private, replaced whole); false when it is not
// one of the page's languages or cannot be written, which only leaves the
// choice unremembered.
bool save_locale(std::string_view locale);

}  // namespace voxtane
