// The site's redirects against the commands that act on their answer: only a
// redirect that stays at the site and repeats the same request is followed.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

#include "site/account_commands.hpp"
#include "site/link_flow.hpp"
#include "site_fixture.hpp"
#include "storage/token_store.hpp"
#include "support/loopback_server.hpp"
#include "support/result_printer.hpp"

namespace voxtane {
namespace {

using test_support::LoopbackServer;
using test_support::sample_snapshot;
using test_support::SeenRequest;
using test_support::test_install_id;
using test_support::test_token;

const Account old_account{"Old Name", "https://site/old.png"};
constexpr std::uint64_t old_sync = 111;
// An answer every command takes as its success: an approval, a stored profile, a revoked token.
constexpr const char* success = R"({"status":"approved","token":"tok-other-host","user":{"displayName":"Eve"}})";

enum class Command { poll, sync, unlink };
enum class Target { same_site, other_host };

class SiteRedirects : public test_support::SiteTest {
protected:
    SiteRedirects() : m_elsewhere("127.0.0.2") {
        // A server that must never hear from the program: it answers like the
        // site would, so anything that reached it would count as done.
        auto record = [this](const httplib::Request& request, httplib::Response& response) {
            std::scoped_lock hold(m_mutex);
            m_reached_elsewhere.push_back(request.method + " " + request.path);
            response.set_content(success, "application/json");
        };
        m_elsewhere.routes().Get(".*", record).Post(".*", record).Put(".*", record).Delete(".*", record);
        m_elsewhere.start();
        m_site.answer("/desktop/moved", 200, success);
    }

    std::vector<std::string> reached_elsewhere() {
        std::scoped_lock hold(m_mutex);
        return m_reached_elsewhere;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_reached_elsewhere;
    LoopbackServer m_elsewhere;
};

TEST_F(SiteRedirects, AreFollowedOnlyToTheSameRequestAtTheSameSite) {
    struct Action {
        const char* endpoint;
        const char* method;
        std::function<Result<Json>(SiteState&)> run;
    };
    const Action actions[] = {
        {"/desktop/link/poll", "POST", poll_link},
        {"/desktop/pc-profile", "PUT", sync_profile},
        {"/desktop/token", "DELETE", unlink},
    };
    for (const Action& action : actions) {
        for (int status : {302, 303, 307}) {
            for (Target target : {Target::same_site, Target::other_host}) {
                const bool followed = status == 307 && target == Target::same_site;
                SCOPED_TRACE(std::string(action.endpoint) + " " + std::to_string(status) +
                             (target == Target::same_site ? " to the same site" : " to another host"));
                save_state(sample_snapshot(), old_sync, old_account);
                delete_device_token(test_install_id);
                const bool is_poll = action.endpoint == std::string("/desktop/link/poll");
                if (is_poll)
                    m_app.link.with([](auto& link) { link = PendingLink{"device-code-1", "https://x"}; });
                else
                    ASSERT_TRUE(store_device_token(test_install_id, test_token).has_value());
                const std::string base = target == Target::same_site ? m_site.origin() : m_elsewhere.origin();
                m_site.redirect(action.endpoint, status, base + "/api/v1/desktop/moved");
                const auto sent_before = m_site.requests(action.endpoint);
                const std::size_t moved_before = m_site.requests("/desktop/moved").size();

                auto answer = action.run(m_app);

                const auto sent = m_site.requests(action.endpoint);
                ASSERT_EQ(sent.size(), sent_before.size() + 1);
                const auto moved = m_site.requests("/desktop/moved");
                const Stored stored = stored_now();
                const auto token = read_device_token(test_install_id);
                if (followed) {
                    ASSERT_TRUE(answer.has_value()) << answer.error().message;
                    ASSERT_EQ(moved.size(), moved_before + 1);
                    EXPECT_EQ(moved.back().method, action.method);
                    EXPECT_EQ(moved.back().body, sent.back().body);
                    EXPECT_EQ(moved.back().authorization, sent.back().authorization);
                } else {
                    ASSERT_FALSE(answer.has_value()) << answer->dump();
                    EXPECT_EQ(answer.error().code, ErrorCode::server);
                    EXPECT_EQ(moved.size(), moved_before);
                    // Nothing the site did not confirm is taken as done.
                    if (is_poll) {
                        EXPECT_EQ(token, std::nullopt);
                        EXPECT_EQ(stored.account, old_account);
                        EXPECT_TRUE(m_app.link.with([](auto& link) { return link.has_value(); }));
                    } else {
                        EXPECT_EQ(token, std::optional<std::string>(test_token));
                        EXPECT_EQ(stored.last_sync_at, old_sync);
                        EXPECT_EQ(stored.account, old_account);
                    }
                }
                EXPECT_TRUE(reached_elsewhere().empty()) << ::testing::PrintToString(reached_elsewhere());
            }
        }
    }
}

}  // namespace
}  // namespace voxtane
