#pragma once
// The program's fixed identity, set when it is built.

#include <string_view>

namespace voxtane {

inline constexpr std::string_view product_name = "Voxtane PC Check";
inline constexpr std::string_view application_id = "com.voxtane.pccheck";
inline constexpr std::string_view package_name = "voxtane-pc-check";
inline constexpr std::string_view app_version = VOXTANE_VERSION;
inline constexpr std::string_view package_description =
    "Desktop app: PC scan + account link for Voxtane, the indie game discovery platform";
// The window title and the name the page shows for the site.
inline constexpr std::string_view platform_name = "Voxtane";
inline constexpr std::string_view os_family = "linux";
inline constexpr std::string_view production_site_origin = "https://voxtane.com";

}  // namespace voxtane
