#include "scan/display_detect.hpp"

#include <system_error>

#include "scan/read_trimmed.hpp"
#include "scan/wayland_display.hpp"
#include "scan/x_display.hpp"

namespace voxtane {

namespace {

std::optional<DisplayInfo> first_connected_connector(const ScanEnv& env) {
    std::error_code error;
    std::filesystem::directory_iterator entries(env.file("/sys/class/drm"), error);
    if (error) return std::nullopt;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) break;
        if (it->path().filename().string().find('-') == std::string::npos) continue;
        if (read_trimmed(it->path() / "status") != "connected") continue;
        auto modes = read_trimmed(it->path() / "modes");
        if (!modes) continue;
        if (auto display = parse_drm_mode(*modes)) return display;
    }
    return std::nullopt;
}

}  // namespace

std::optional<DisplayInfo> detect_display(const ScanEnv& env) {
    // The compositor first: on a Wayland session the X tools would ask
    // Xwayland, which may have to start for them and scales its sizes on
    // some desktops.
    if (auto display = ask_compositor(env)) return display;
    if (auto output = env.run("xrandr", {"--current"})) {
        if (auto display = parse_xrandr(*output)) return display;
    }
    if (auto display = ask_x_server(env)) return display;
    return first_connected_connector(env);
}

}  // namespace voxtane
