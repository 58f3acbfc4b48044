#include "update/release_site.hpp"

#include "update/release_binding.hpp"

namespace voxtane::test_support {

ReleaseSite::ReleaseSite(TempTree& tree_) : tree(tree_), key(tree_.path("release-key")) {}

std::string ReleaseSite::publish(const Publication& publication) {
    auto package_file = tree.file("release/voxtane-pc-check", publication.package);
    auto signature = publication.signature.value_or(key.sign(
        package_file, publication.signed_comment.value_or(update::release_trusted_comment(publication.version))));
    server.route(package_path(), publication.package_route.value_or(Route::content(publication.package)));
    server.route("/manifest.json",
                 Route::content(manifest_text(publication.version, publication.notes, server.url(package_path()),
                                              publication.size.value_or(publication.package.size()), signature)));
    return signature;
}

update::UpdateSetup ReleaseSite::setup(const std::filesystem::path& program_file) {
    update::UpdateSetup setup;
    setup.check_on = true;
    setup.endpoint = manifest_url();
    setup.public_key = key.public_line();
    setup.running_version = "0.1.1";
    setup.limits = short_limits();
    setup.program_file = [program_file]() -> std::expected<std::filesystem::path, std::string> { return program_file; };
    setup.restart = [this](const std::filesystem::path& file) {
        restarted.push_back(file);
        return std::string("restart stands in for a test");
    };
    return setup;
}

update::TransferLimits short_limits() {
    update::TransferLimits limits;
    limits.connect = std::chrono::milliseconds(2000);
    limits.manifest_total = std::chrono::milliseconds(3000);
    limits.package_total = std::chrono::milliseconds(3000);
    limits.low_speed_bytes_per_second = 1000;
    limits.low_speed_time = std::chrono::seconds(1);
    return limits;
}

}  // namespace voxtane::test_support
