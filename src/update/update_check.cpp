#include "update/update_check.hpp"

#include <chrono>
#include <iostream>

#include "update/install.hpp"
#include "update/leftovers.hpp"
#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "update/release_binding.hpp"
#include "update/semver.hpp"

namespace voxtane::update {

namespace {

// The trusted comment of the offer's signature, once the signature is known
// to be this program's key's: the manifest itself is not signed.
std::expected<std::string, std::string> signed_comment_of(const UpdateSetup& setup, const Release& release) {
    auto key = parse_public_key(setup.public_key);
    if (!key) return std::unexpected(key.error());
    auto signature = parse_signature(release.signature);
    if (!signature) return std::unexpected(signature.error());
    if (auto verified = verify_trusted_comment(*key, *signature); !verified) return std::unexpected(verified.error());
    return std::move(signature->trusted_comment);
}

}  // namespace

std::expected<std::shared_ptr<const Release>, std::string> check_for_update(const UpdateSetup& setup) {
    if (!setup.check_on) return std::unexpected("The update check is off in this build");
    // The first check runs at every start: the place to take back the space of
    // a download that the program's end cut short. Nothing of it can fail the check.
    if (setup.program_file) {
        if (auto program_file = setup.program_file()) remove_update_leftovers_beside(*program_file);
    }
    auto running = parse_semver(setup.running_version);
    if (!running) return std::unexpected("The running version is not a release version: " + setup.running_version);
    auto text = fetch_manifest(setup.endpoint, setup.limits);
    if (!text) return std::unexpected("Cannot fetch the release manifest: " + text.error());
    auto offered = parse_manifest(*text);
    if (!offered) return std::unexpected(offered.error());
    if (!offered->has_value()) return std::shared_ptr<const Release>();
    const auto offered_version = *parse_semver((*offered)->version);
    if (compare_precedence(offered_version, *running) != std::strong_ordering::greater)
        return std::shared_ptr<const Release>();
    // A release follows the stable channel: a pre-release, however new, goes
    // only to those who already run one, never in place of a release.
    if (!offered_version.prerelease.empty() && running->prerelease.empty()) return std::shared_ptr<const Release>();
    // The signature's trusted comment says when it was made and for which
    // channel. An offer that is stale or for another channel is not made, and
    // the reason goes to standard error, as nothing else would show it.
    auto comment = signed_comment_of(setup, **offered);
    if (!comment) return std::unexpected(comment.error());
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    if (auto fresh = check_release_freshness(*comment, now); !fresh) {
        std::cerr << "update check: " << (*offered)->version << " not offered: " << fresh.error() << '\n';
        return std::shared_ptr<const Release>();
    }
    return std::make_shared<const Release>(std::move(**offered));
}

std::expected<void, std::string> check_replaceable(const UpdateSetup& setup) {
    if (!setup.program_file) return std::unexpected("The program's file is not known");
    auto program_file = setup.program_file();
    if (!program_file) return std::unexpected(program_file.error());
    return check_program_replaceable(*program_file);
}

bool site_repository_configured(const UpdateSetup& setup) {
    static constexpr const char* settings[] = {
        "etc/apt/sources.list.d/voxtane.sources",
        "etc/yum.repos.d/voxtane.repo",
        "etc/zypp/repos.d/voxtane.repo",
    };
    for (const char* file : settings) {
        std::error_code ignored;
        if (std::filesystem::is_regular_file(setup.system_root / file, ignored)) return true;
    }
    return false;
}

std::string install_and_restart(const UpdateSetup& setup, const Release& release) {
    auto key = parse_public_key(setup.public_key);
    if (!key) return key.error();
    auto program_file = setup.program_file();
    if (!program_file) return program_file.error();
    if (auto installed = install_release(release, *key, *program_file, setup.limits); !installed)
        return installed.error();
    return setup.restart(*program_file);
}

}  // namespace voxtane::update
