#include "scan/display_detect.hpp"

#include <system_error>

#include "scan/read_trimmed.hpp"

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
    if (auto output = env.run("xrandr", {"--current"})) {
        if (auto display = parse_xrandr(*output)) return display;
    }
    return first_connected_connector(env);
}

}  // namespace voxtane
