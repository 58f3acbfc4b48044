#include "shell/browser_opener.hpp"

#include <gio/gio.h>

#include "common/glib_handles.hpp"

namespace voxtane {

std::optional<std::string> open_in_default_browser(const std::string& address) {
    // GIO looks the handler up in the user's and the system's MIME settings and
    // starts it as a child process; it touches no GTK object, so workers may call it.
    GError* raw_error = nullptr;
    if (g_app_info_launch_default_for_uri(address.c_str(), nullptr, &raw_error)) return std::nullopt;
    GErrorPtr error(raw_error);
    return std::string(error ? error->message : "the desktop found no program for this address");
}

}  // namespace voxtane
