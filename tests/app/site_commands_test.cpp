/*
 * Runs real commands from command_table through a Dispatcher against the fake site that SiteTest
 * provides. call builds a fresh dispatcher for each call, and its posters run work at once, so the
 * answer is ready when dispatch returns. If no answer came, call returns a host rejection saying
 * so, which then fails the test's kind checks.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/commands.hpp"
#include "site/site_fixture.hpp"

namespace voxtane {
namespace {

class SiteDispatch : public test_support::SiteTest {
protected:
    // Runs a call to its end: tasks and answers run on the calling thread.
    Answer call(std::string_view name, const Json& arguments) {
        BlockingWorker blocking;
        CommandContext context{m_app, m_opener, blocking};
        Dispatcher dispatcher(
            command_table(), context, [](auto task) { task(); }, [](auto work) { work(); });
        std::optional<Answer> answer;
        EXPECT_EQ(dispatcher.dispatch(name, arguments, [&](Answer a) { answer = std::move(a); }), Taken::yes);
        return answer.value_or(Answer{Answer::Kind::host_rejection, "never answered"});
    }
};

TEST_F(SiteDispatch, StartLinkWithoutALocaleTextIsRejectedBeforeAnythingIsSent) {
    // An empty object, a number and a null each lack a string "locale".
    for (const Json& arguments : {Json::object(), Json{{"locale", 1}}, Json(nullptr)}) {
        SCOPED_TRACE(arguments.dump());
        Answer answer = call("start_link", arguments);
        EXPECT_EQ(answer.kind, Answer::Kind::host_rejection);
        EXPECT_TRUE(answer.payload.is_string());
    }
    // The rejections happen before any request is made, so the site saw none on the link start
    // path.
    EXPECT_TRUE(m_site.requests("/desktop/link/start").empty());
}

TEST_F(SiteDispatch, AFailingCommandReachesThePageAsItsCodeAndMessageOnly) {
    // With no snapshot saved, sync_profile fails with the no_scan code and its message only.
    save_state(std::nullopt, std::nullopt, std::nullopt);
    Answer answer = call("sync_profile", Json::object());
    EXPECT_EQ(answer.kind, Answer::Kind::command_error);
    EXPECT_EQ(answer.payload.dump(), R"({"code":"no_scan","message":"Scan first"})");

    // The site answers the link start, so start_link succeeds and passes the userCode through.
    // open_verification answers null, and the test expects the verification URL recorded twice by
    // the opener.
    m_site.answer("/desktop/link/start", 200,
                  R"({"deviceCode":"dc","userCode":"AB-CD","verificationUrl":"https://x"})");
    answer = call("start_link", Json{{"locale", "fr"}});
    EXPECT_EQ(answer.kind, Answer::Kind::value);
    EXPECT_EQ(answer.payload["userCode"], "AB-CD");
    EXPECT_EQ(call("open_verification", Json::object()).payload, Json(nullptr));
    EXPECT_EQ(m_opened, (std::vector<std::string>{"https://x", "https://x"}));
}

}  // namespace
}  // namespace voxtane
