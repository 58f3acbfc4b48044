#include "site/site_links.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "site/device_name.hpp"
#include "support/env_guard.hpp"

namespace voxtane {
namespace {

using test_support::EnvGuard;

TEST(SiteBaseUrl, FollowsTheEnvironmentAndDropsEveryTrailingSlash) {
    struct {
        const char* name;
        std::optional<std::string> value;
        std::string expected;
    } cases[] = {
        {"unset", std::nullopt, "https://voxtane.com"},
        {"empty", "", "https://voxtane.com"},
        {"three slashes", "http://127.0.0.1:8080///", "http://127.0.0.1:8080"},
        {"single slash", "/", ""},
        {"kept as given", "  http://example.test/base ", "  http://example.test/base "},
        {"not utf-8", "http://\xff\xfe", "https://voxtane.com"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvGuard env;
        if (c.value)
            env.set("VOXTANE_SITE_URL", *c.value);
        else
            env.unset("VOXTANE_SITE_URL");
        EXPECT_EQ(site_base_url(), c.expected);
        EXPECT_EQ(app_info()["siteUrl"], c.expected);
    }
}

TEST(AppInfo, AnswersTheSixMembersInOrder) {
    EnvGuard env;
    env.set("VOXTANE_SITE_URL", "http://127.0.0.1:9/");
    // The version is the build's own, so that a release changes it in one place;
    // the tests run outside a Flatpak. The device name is the one linking sends.
    Json expected = {{"platformName", "Voxtane"},  {"siteUrl", "http://127.0.0.1:9"},
                     {"version", VOXTANE_VERSION}, {"os", "linux"},
                     {"flatpak", false},           {"deviceName", device_name()}};
    EXPECT_EQ(app_info().dump(), expected.dump());
}

TEST(OpenSite, OpensSitePathsAndRefusesEverythingElse) {
    const std::string invalid = "Invalid path", not_https = "the address is not an https address";
    struct {
        const char* name;
        std::string base, path;
        std::optional<std::string> opened;  // nothing: refused with `refusal`
        std::string refusal = "";
    } cases[] = {
        {"discover in French", "http://127.0.0.1:8080///", "/fr/discover", "http://127.0.0.1:8080/fr/discover"},
        {"root", "https://site.test", "/", "https://site.test/"},
        {"query kept as is", "https://site.test", "/a b?x=1#f", "https://site.test/a b?x=1#f"},
        {"empty", "https://site.test", "", std::nullopt, invalid},
        {"relative", "https://site.test", "fr/discover", std::nullopt, invalid},
        {"protocol-relative", "https://site.test", "//evil.test/x", std::nullopt, invalid},
        // A bare path would reach the desktop's opener as a file of this machine.
        {"bare base", "/", "/en/discover", std::nullopt, not_https},
        {"plain http to a site elsewhere", "http://site.test", "/", std::nullopt, not_https},
        {"plain http to a loopback name", "http://localhost:8080", "/", std::nullopt, not_https},
        {"a base with a user part", "https://voxtane.com@evil.test", "/", std::nullopt, "the address names a user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvGuard env;
        env.set("VOXTANE_SITE_URL", c.base);
        std::vector<std::string> opened;
        BrowserOpener opener = [&](const std::string& address) {
            opened.push_back(address);
            return std::optional<std::string>();
        };
        ::testing::internal::CaptureStderr();
        auto result = open_site(opener, c.path);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        if (c.opened) {
            ASSERT_TRUE(result);
            EXPECT_TRUE(result->is_null());
            EXPECT_EQ(opened, std::vector<std::string>{*c.opened});
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), (CommandError{ErrorCode::server, c.refusal}));
            EXPECT_TRUE(opened.empty());
            if (c.refusal != invalid) {
                EXPECT_EQ(errors, "could not open browser: " + c.refusal + "\n");
            }
        }
    }
}

TEST(OpenInBrowser, AFailureIsPrintedAndAnsweredAsAnError) {
    BrowserOpener broken = [](const std::string&) { return std::optional<std::string>("no default browser"); };
    ::testing::internal::CaptureStderr();
    auto result = open_site(broken, "/");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "could not open browser: no default browser\n");
    EXPECT_EQ(result, Result<Json>(fail(ErrorCode::server, "no default browser")));
}

}  // namespace
}  // namespace voxtane
