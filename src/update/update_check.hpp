#pragma once
// The signed-update facility as the two commands use it: set up from the
// build's settings, or by a test with its own server, key, file and restart.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "update/download.hpp"
#include "update/release.hpp"

namespace voxtane::update {

struct UpdateSetup {
    bool check_on = false;   // off: no check, no network, nothing to install
    std::string endpoint;    // the manifest's address
    std::string public_key;  // line 2 of the minisign public key file
    std::string running_version;
    TransferLimits limits;
    // The file an install replaces and the restart starts.
    std::function<std::expected<std::filesystem::path, std::string>()> program_file;
    // Starts the installed program in place of this one; returns only on
    // failure, with the reason.
    std::function<std::string(const std::filesystem::path&)> restart;
    // Where the system's package manager settings are looked for ("/" but in tests).
    std::filesystem::path system_root = "/";
};

// The build's own settings, the real program file and the real restart.
[[nodiscard]] UpdateSetup built_in_setup();

// A newer release, nullptr when the manifest offers nothing newer for this
// platform, or the reason the check failed.
[[nodiscard]] std::expected<std::shared_ptr<const Release>, std::string> check_for_update(const UpdateSetup& setup);

// Whether an install could replace the program's file now; nothing when it
// could, else the reason.
[[nodiscard]] std::expected<void, std::string> check_replaceable(const UpdateSetup& setup);

// Whether the system's package manager reads the site's repository (the files
// the install instructions put in place for APT, DNF or zypper), so that the
// system's own updates bring each new version.
[[nodiscard]] bool site_repository_configured(const UpdateSetup& setup);

// Downloads, verifies and installs `release`, then restarts. Returns only on
// failure, with a text for the user; the program keeps running.
[[nodiscard]] std::string install_and_restart(const UpdateSetup& setup, const Release& release);

}  // namespace voxtane::update
