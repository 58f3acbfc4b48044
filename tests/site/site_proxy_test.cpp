// The site's requests go through the proxy the desktop gives for their
// address. Outside a desktop session GIO answers through libproxy, which reads
// the proxy variables: enough to put a loopback proxy in the way here. The
// desktop's own settings are checked in the real window (tests/e2e/proxy.test.mjs).

#include <gtest/gtest.h>

#include <string>

#include "desktop/desktop_proxy.hpp"
#include "site/site_request.hpp"
#include "support/env_guard.hpp"
#include "support/loopback_server.hpp"

namespace voxtane {
namespace {

using test_support::EnvGuard;
using test_support::LoopbackServer;

TEST(UsableProxy, TakesTheFirstProxyLibcurlSpeaksAndNothingForDirect) {
    const struct {
        std::vector<std::string> answers;
        std::optional<std::string> proxy;
    } cases[] = {
        {{"direct://"}, std::nullopt},
        {{}, std::nullopt},
        {{"http://proxy:3128", "direct://"}, "http://proxy:3128"},
        {{"HTTPS://proxy:443"}, "HTTPS://proxy:443"},
        {{"socks://proxy:1080"}, "socks5h://proxy:1080"},
        {{"socks5://proxy:1080", "socks4a://proxy:1080"}, "socks5://proxy:1080"},
        {{"ftp://proxy:21", "http://second:8080"}, "http://second:8080"},
        {{"direct://", "http://proxy:3128"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.answers));
        EXPECT_EQ(usable_proxy(c.answers), c.proxy);
    }
}

TEST(ShownProxy, LeavesOutTheUserAndPassword) {
    EXPECT_EQ(shown_proxy("http://ann:s3cret@proxy:3128"), "http://proxy:3128");
    EXPECT_EQ(shown_proxy("http://proxy:3128/path@x"), "http://proxy:3128/path@x");
    EXPECT_EQ(shown_proxy("socks5h://proxy:1080"), "socks5h://proxy:1080");
}

TEST(SiteRequestThroughProxy, AProxyThatRefusesIsANetworkErrorThatNamesIt) {
    LoopbackServer wants_password;
    std::string seen_target;
    wants_password.routes().set_pre_routing_handler([&](const httplib::Request& request, httplib::Response& response) {
        seen_target = request.target;
        response.status = 407;
        response.set_header("Proxy-Authenticate", R"(Basic realm="office")");
        return httplib::Server::HandlerResponse::Handled;
    });
    wants_password.start();
    const std::string closed = "127.0.0.1:1";
    const std::string asking = "127.0.0.1:" + std::to_string(wants_password.port());

    const struct {
        const char* name;
        std::string proxy_variable;
        std::string said;  // a part of the message
    } cases[] = {
        {"asks for a password", "http://ann:s3cret@" + asking,
         "The proxy http://" + asking + " asks for a password (HTTP 407)"},
        {"cannot be reached", "http://ann:s3cret@" + closed, "(through the proxy http://" + closed + ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnvGuard env;
        env.unset("no_proxy").unset("NO_PROXY").unset("XDG_CURRENT_DESKTOP");
        env.set("http_proxy", c.proxy_variable);
        env.set("VOXTANE_SITE_URL", "http://127.0.0.1:9");
        auto answer = site_request(Method::get, "/desktop/me", std::nullopt, std::nullopt);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().code, ErrorCode::network);
        const auto& message = answer.error().message;
        EXPECT_NE(message.find(c.said), std::string::npos) << message;
        EXPECT_EQ(message.find("s3cret"), std::string::npos) << "the password was shown: " << message;
    }
    EXPECT_EQ(seen_target, "http://127.0.0.1:9/api/v1/desktop/me");
}

}  // namespace
}  // namespace voxtane
