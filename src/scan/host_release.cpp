#include "scan/host_release.hpp"

#include <array>

#include "scan/read_trimmed.hpp"
#include "scan/system_info.hpp"

namespace voxtane {

std::optional<Distribution> read_host_distribution(const ScanEnv& env) {
    if (env.placement == Placement::host) return std::nullopt;
    // Flatpak puts the host's file at the top of /run/host; a toolbox or
    // distrobox container mounts the host's whole root there.
    constexpr std::array candidates{"/run/host/os-release", "/run/host/etc/os-release", "/run/host/usr/lib/os-release"};
    for (const char* candidate : candidates) {
        auto text = read_text(env.file(candidate));
        if (!text) continue;
        auto name = release_value(*text, "NAME");
        if (!name) continue;
        return Distribution{std::move(name), release_value(*text, "VERSION_ID")};
    }
    return std::nullopt;
}

}  // namespace voxtane
