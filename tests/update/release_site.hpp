#pragma once
// A release server on 127.0.0.1 with its own signing key, and the update
// setup that points at it: the manifest at /manifest.json, packages below /pkg/.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_tree.hpp"
#include "update/update_check.hpp"
#include "update/update_fixtures.hpp"

namespace voxtane::test_support {

struct Publication {
    std::string version = {};  // the manifest's version
    std::string package = {};  // the bytes served
    std::optional<std::string> notes = {};
    std::optional<std::string> signed_comment = {};  // default: the release comment for `version`
    std::optional<std::string> signature = {};       // default: made with the site's key
    std::optional<std::uint64_t> size = {};          // default: the package's length
    std::optional<Route> package_route = {};         // default: serve the package as it is
};

class ReleaseSite {
public:
    explicit ReleaseSite(TempTree& tree);

    // Publishes a release and answers the signature it carries.
    std::string publish(const Publication& publication);

    [[nodiscard]] update::UpdateSetup setup(const std::filesystem::path& program_file);
    [[nodiscard]] std::string manifest_url() const { return server.url("/manifest.json"); }
    [[nodiscard]] std::string package_path() const { return "/pkg/voxtane-pc-check"; }
    [[nodiscard]] int package_downloads() const { return server.hits(package_path()); }

    TempTree& tree;
    MinisignKey key;
    RouteServer server;
    std::vector<std::filesystem::path> restarted;  // what the setup's restart was asked to start
};

// Short transfer limits so failure cases end quickly.
[[nodiscard]] update::TransferLimits short_limits();

}  // namespace voxtane::test_support
