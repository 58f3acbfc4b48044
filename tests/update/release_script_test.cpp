// scripts/release.sh produces a package, signature and manifest that this
// program's update check and install accept.

#include <gtest/gtest.h>

#include "update/release_site.hpp"

namespace voxtane::update {
namespace {

using test_support::Route;
using test_support::TempTree;

TEST(ReleaseScript, PublishesWhatTheUpdateCheckFindsAndInstalls) {
    TempTree tree;
    test_support::ReleaseSite site(tree);
    auto program = tree.file("app/voxtane-pc-check", "old", std::filesystem::perms(0755));
    auto built = tree.file("build/voxtane-pc-check", "#!/bin/sh\necho new\n", std::filesystem::perms(0755));
    auto notes = tree.file("notes.txt", "Faster scans.\n\t\"Quoted\" and \\ back\nSecond line\n");
    const auto out = tree.path("out");

    auto run = test_support::run_process(
        {VOXTANE_SOURCE_DIR "/scripts/release.sh", "--secret-key", tree.path("release-key/minisign.key").string(),
         "--public-key", tree.path("release-key/minisign.pub").string(), "--base-url", site.server.url("/pkg/"),
         "--notes", notes.string(), "--out", out.string(), "--binary", built.string()});
    ASSERT_EQ(run.exit_status, 0) << run.output;

    const std::string package_name = "voxtane-pc-check-" VOXTANE_VERSION "-linux-x86_64";
    site.server.route("/manifest.json", Route::content(test_support::read_file(out / "latest.json")));
    site.server.route("/pkg/" + package_name, Route::content(test_support::read_file(out / package_name)));

    auto setup = site.setup(program);
    setup.running_version = "0.0.1";
    auto found = check_for_update(setup);
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->version, VOXTANE_VERSION);
    EXPECT_EQ((*found)->notes, "Faster scans.\n\t\"Quoted\" and \\ back\nSecond line");
    EXPECT_EQ(install_and_restart(setup, **found), "restart stands in for a test");
    EXPECT_EQ(test_support::read_file(program), "#!/bin/sh\necho new\n");
}

}  // namespace
}  // namespace voxtane::update
