#pragma once
// The host's distribution when the program runs in a Flatpak or a toolbox or
// distrobox container, whose own /etc/os-release names the runtime or the
// container image rather than the system the player runs.

#include <optional>
#include <string>

#include "scan/scan_env.hpp"

namespace voxtane {

struct Distribution {
    std::optional<std::string> name;
    std::optional<std::string> version;
    friend bool operator==(const Distribution&, const Distribution&) = default;
};

// The first of the host's os-release files under /run/host that reads and
// names a system; nothing on the host itself, or when none does. Name and
// version come from that one file, so a host without a version is never
// given the runtime's.
[[nodiscard]] std::optional<Distribution> read_host_distribution(const ScanEnv& env);

}  // namespace voxtane
