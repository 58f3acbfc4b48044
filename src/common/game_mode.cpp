/*
 * Decides whether the session is gamescope's by splitting XDG_CURRENT_DESKTOP at colons and
 * comparing each entry with "gamescope", ignoring ASCII case; an unset variable counts as not.
 */
#include "common/game_mode.hpp"

#include <cstdlib>

namespace voxtane {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters are folded; every other byte, UTF-8 included, compares as it is.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool is_game_mode_desktop(std::string_view current_desktop) {
    while (!current_desktop.empty()) {
        const auto colon = current_desktop.find(':');
        // Without a colon, substr(0, npos) takes the whole rest, so the last entry is checked too;
        // e.g. "GNOME:Gamescope" fails on GNOME, then matches.
        if (same_ignoring_case(current_desktop.substr(0, colon), "gamescope")) return true;
        if (colon == std::string_view::npos) break;
        current_desktop.remove_prefix(colon + 1);
    }
    return false;
}

bool in_game_mode() {
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    return value && is_game_mode_desktop(value);
}

}  // namespace voxtane
