/*
 * Drives check_for_update against a ReleaseSite on loopback. Each test publishes a release, builds
 * the setup for a program file in a temp tree, adjusts fields such as running_version, endpoint or
 * check_on, and inspects the result. A false result is a failed check carrying an error string. A
 * true result holding a null pointer means nothing is offered, and a non-null one carries version,
 * notes, url and size. A well-signed but unsuitable release is refused through a message on
 * stderr, not as a failure.
 */
#include "update/update_check.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "update/release_binding.hpp"
#include "update/release_site.hpp"

namespace voxtane::update {
namespace {

using test_support::Publication;
using test_support::ReleaseSite;
using test_support::Route;
using test_support::Serve;
using test_support::TempTree;

TEST(UpdateCheck, OffersOnlyAVersionStrictlyNewerThanTheRunningOneAndNoPreReleaseToARelease) {
    TempTree tree;
    ReleaseSite site(tree);
    // Each case pairs a running version with a published version and whether that release must be
    // offered.
    struct {
        const char* running;
        const char* version;
        bool offered;
    } cases[] = {
        {"0.1.1", "0.1.2", true},
        {"0.1.1", "1.0.0", true},
        {"0.1.1", "0.1.1", false},
        {"0.1.1", "0.1.1+build.7", false},
        {"0.1.1", "0.1.1-rc.2", false},
        {"0.1.1", "0.1.0", false},
        {"0.1.1", "0.0.9", false},
        // A release follows the stable channel, whatever is newer.
        {"0.1.1", "0.1.2-rc.1", false},
        {"0.1.1", "0.2.0-rc.1", false},
        // A pre-release takes newer pre-releases, and the release they lead to.
        {"0.1.2-rc.1", "0.1.2-rc.2", true},
        {"0.1.2-rc.1", "0.1.2", true},
        {"0.1.2-rc.2", "0.1.2-rc.1", false},
    };
    // One site serves every case; each publish replaces the manifest and package at the same
    // paths, so a case sees only its own release.
    for (auto [running, version, offered] : cases) {
        SCOPED_TRACE(std::string(running) + " offered " + version);
        site.publish({.version = version, .package = "package", .notes = "Notes"});
        auto setup = site.setup(tree.path("app/voxtane-pc-check"));
        // The running version is set after setup(), so it overrides whatever setup() filled in.
        setup.running_version = running;
        auto found = check_for_update(setup);
        ASSERT_TRUE(found) << found.error();
        ASSERT_EQ(*found != nullptr, offered);
        if (offered) {
            EXPECT_EQ((*found)->version, version);
            EXPECT_EQ((*found)->notes, "Notes");
            EXPECT_EQ((*found)->url, site.server.url(site.package_path()));
            // 7 is the length of "package", the size used when the Publication leaves size unset.
            EXPECT_EQ((*found)->size, 7u);
        }
    }
}

// Each comment differs from a valid stable one in a single field. A refused case must print a line
// starting with the version prefix and containing the case's reason text.
TEST(UpdateCheck, OffersOnlyWhatWasSignedForTheStableChannelInTheLast30Days) {
    TempTree tree;
    ReleaseSite site(tree);
    // The current time is read once, and a day is 86400 seconds. Signing 29 days ago is offered
    // and 31 days ago is refused, so the 30-day limit lies between the two.
    const std::int64_t now = std::time(nullptr);
    constexpr std::int64_t day = 24 * 60 * 60;
    const std::string base = "app:com.voxtane.pccheck\tversion:0.2.0\tplatform:linux-x86_64";
    auto signed_at = [](std::int64_t seconds) { return "\tsigned:" + std::to_string(seconds); };
    const std::string stale = "was made ", not_when = "does not say when", channel = "not for the stable channel";
    struct {
        const char* name;
        std::string comment;
        std::string refusal;  // empty: offered
    } cases[] = {
        {"signed now", base + "\tchannel:stable" + signed_at(now), ""},
        {"signed 29 days ago", base + "\tchannel:stable" + signed_at(now - 29 * day), ""},
        {"signed 31 days ago", base + "\tchannel:stable" + signed_at(now - 31 * day), stale + "31 days ago"},
        {"signed a year ago", base + "\tchannel:stable" + signed_at(now - 365 * day), stale + "365 days ago"},
        {"no signing time", base + "\tchannel:stable", not_when},
        {"a signing time that is no number", base + "\tchannel:stable\tsigned:yesterday", not_when},
        {"two signing times", base + "\tchannel:stable" + signed_at(now) + signed_at(now - 40 * day), not_when},
        {"another channel", base + "\tchannel:beta" + signed_at(now), channel},
        {"no channel", base + signed_at(now), channel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.publish({.version = "0.2.0", .package = "package", .signed_comment = c.comment});
        ::testing::internal::CaptureStderr();
        // Stderr is captured around the check alone, so its refusal text can be matched; an
        // offered release must print nothing.
        auto found = check_for_update(site.setup(tree.path("app/voxtane-pc-check")));
        const std::string errors = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(found) << found.error();
        EXPECT_EQ(*found != nullptr, c.refusal.empty());
        if (c.refusal.empty()) {
            EXPECT_EQ(errors, "");
        } else {
            EXPECT_TRUE(errors.starts_with("update check: 0.2.0 not offered: ")) << errors;
            EXPECT_NE(errors.find(c.refusal), std::string::npos) << errors;
        }
    }
}

// The first publish yields a real signature over a comment 90 days old. The comment text inside
// that signature is then swapped for a current one and republished as given. The check must end in
// a hard error rather than a staleness refusal, because the comment is no longer the one that was
// signed.
TEST(UpdateCheck, FailsWhenTheSigningTimeWasChangedAfterSigning) {
    TempTree tree;
    ReleaseSite site(tree);
    const std::int64_t now = std::time(nullptr);
    const auto stale_comment = release_trusted_comment("0.2.0", now - 90 * 24 * 60 * 60);
    auto signature = site.publish({.version = "0.2.0", .package = "package", .signed_comment = stale_comment});
    const auto at = signature.find(stale_comment);
    ASSERT_NE(at, std::string::npos);
    signature.replace(at, stale_comment.size(), release_trusted_comment("0.2.0", now));
    // Passing signature makes the site serve this text instead of signing again.
    site.publish({.version = "0.2.0", .package = "package", .signature = signature});
    auto found = check_for_update(site.setup(tree.path("app/voxtane-pc-check")));
    ASSERT_FALSE(found);
    EXPECT_EQ(found.error(), "The update signature's trusted comment is not signed");
}

TEST(UpdateCheck, FollowsRedirectsThatKeepToLoopbackOrHttps) {
    TempTree tree;
    ReleaseSite site(tree);
    site.publish({.version = "0.2.0", .package = "package"});
    auto manifest = site.server.url("/manifest.json");
    // /latest answers 302 to the manifest on the same loopback server, and the check is pointed at
    // /latest.
    site.server.route("/latest", Route::redirect(manifest));
    auto setup = site.setup(tree.path("app/voxtane-pc-check"));
    setup.endpoint = site.server.url("/latest");
    auto found = check_for_update(setup);
    ASSERT_TRUE(found) << found.error();
    ASSERT_TRUE(*found);
    EXPECT_EQ((*found)->version, "0.2.0");
}

// Each bad answer replaces only the manifest route. big_notes is about 70 KiB of notes, past a 64
// KiB limit. The dropped case uses its first 1000 bytes, so the server announces 1000 bytes and
// sends 500.
TEST(UpdateCheck, FailsOnEveryBadAnswer) {
    TempTree tree;
    ReleaseSite site(tree);
    site.publish({.version = "0.2.0", .package = "package"});
    // "localhost" is a name, not a literal loopback address, so plain http to
    // it is refused like any other host; were it not, the request would still
    // only reach this server, where it would be counted.
    const std::string by_name = "http://localhost:" + std::to_string(site.server.port()) + "/by-name.json";
    site.server.route("/by-name.json", Route::content(test_support::read_file(tree.path("release/voxtane-pc-check"))));

    auto big_notes = test_support::manifest_text("0.2.0", std::string(70 * 1024, 'n'), site.server.url("/pkg/x"), 7,
                                                 "untrusted comment: x\n");
    struct Case {
        const char* name;
        Route route;
    };
    const Case cases[] = {
        {"not found", Route::content("{}", 404)},
        {"server error", Route::content("", 500)},
        {"past 64 KiB", Route::content(big_notes)},
        {"endless body", Route::behaving(Serve::endless)},
        {"stalled server", Route::behaving(Serve::stalled)},
        {"dropped connection", Route::behaving(Serve::dropped, big_notes.substr(0, 1000))},
        {"redirect to plain http by name", Route::redirect(by_name)},
        {"redirect to a file", Route::redirect("file:///etc/hostname")},
        {"not JSON", Route::content("<html>update</html>")},
    };
    // The untouched site must succeed first, so each later failure can only come from the route
    // swapped in for that case.
    auto good = check_for_update(site.setup(tree.path("app/voxtane-pc-check")));
    ASSERT_TRUE(good && *good) << "the published release itself must be found";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        site.server.route("/manifest.json", c.route);
        auto found = check_for_update(site.setup(tree.path("app/voxtane-pc-check")));
        EXPECT_FALSE(found);
    }
    // Zero hits on /by-name.json shows the redirect to plain http by name was refused before any
    // request was made.
    EXPECT_EQ(site.server.hits("/by-name.json"), 0);

    auto unreachable = site.setup(tree.path("app/voxtane-pc-check"));
    // The endpoint uses port 1 on loopback instead of the site's port, so the site never answers
    // and the check must fail.
    unreachable.endpoint = "http://127.0.0.1:1/manifest.json";
    EXPECT_FALSE(check_for_update(unreachable));
}

// With check_on false the check returns a failure, and the manifest is never requested.
TEST(UpdateCheck, IsOffWithoutNetworkAccessWhenNotSetUp) {
    TempTree tree;
    ReleaseSite site(tree);
    site.publish({.version = "0.2.0", .package = "package"});
    auto setup = site.setup(tree.path("app/voxtane-pc-check"));
    setup.check_on = false;
    EXPECT_FALSE(check_for_update(setup));
    EXPECT_EQ(site.server.hits("/manifest.json"), 0);
}

}  // namespace
}  // namespace voxtane::update
