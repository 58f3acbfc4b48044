#pragma once
// The program's fixed identity, set when it is built.

#include <string_view>

namespace voxtane {

inline constexpr std::string_view product_name = "Voxtane PC Check";
inline constexpr std::string_view application_id = "com.voxtane.pccheck";
inline constexpr std::string_view package_name = "voxtane-pc-check";
inline constexpr std::string_view app_version = VOXTANE_VERSION;
// What the program does, in the user's words, for --help.
inline constexpr std::string_view help_description =
    "Scans this PC's hardware and links it to your Voxtane account, so that each game page on the site "
    "says whether this PC runs the game.";
// The name the page shows for the site.
inline constexpr std::string_view platform_name = "Voxtane";
inline constexpr std::string_view os_family = "linux";
inline constexpr std::string_view production_site_origin = "https://voxtane.com";

}  // namespace voxtane
