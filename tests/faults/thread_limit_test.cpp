// The program at its user's thread limit: an async command whose worker
// thread cannot be made is answered as a server error with the system's
// reason, and the program goes on answering the calls that need no thread.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>

#include "app/commands.hpp"
#include "fault_process.hpp"

namespace voxtane {
namespace {

const char* kind_name(Answer::Kind kind) {
    switch (kind) {
        case Answer::Kind::value: return "value";
        case Answer::Kind::command_error: return "command_error";
        case Answer::Kind::host_rejection: return "host_rejection";
    }
    return "?";
}

// In the child: the program's own command table and task starter, one async
// call and one sync call after it, answers gathered as a JSON array.
std::string call_commands_at_the_thread_limit() {
    if (geteuid() == 0 && !test_support::become_nobody()) return "unsupported: cannot give up root";
    // Threads count against their user's process limit, and this user already
    // has this process: with a limit of none not one more thread can start.
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_NPROC, &none) != 0) return std::string("unsupported: setrlimit: ") + std::strerror(errno);

    AppState state;
    BlockingWorker blocking;
    CommandContext context{state, [](const std::string&) { return std::optional<std::string>(); }, blocking};
    std::deque<std::function<void()>> gui;
    Dispatcher dispatcher(command_table(), context, start_detached_task,
                          [&](std::function<void()> work) { gui.push_back(std::move(work)); });
    Json answers = Json::array();
    auto keep = [&answers](const char* name) {
        return [&answers, name](Answer answer) {
            answers.push_back(Json{{"call", name}, {"kind", kind_name(answer.kind)}, {"payload", answer.payload}});
        };
    };
    dispatcher.dispatch("check_update", Json::object(), keep("check_update"));
    dispatcher.dispatch("app_info", Json::object(), keep("app_info"));
    for (; !gui.empty(); gui.pop_front()) gui.front()();
    return answers.dump();
}

TEST(ThreadLimit, AnAsyncCallThatGetsNoThreadIsAnsweredAsAServerErrorAndTheProgramGoesOn) {
    auto outcome = test_support::run_in_child(call_commands_at_the_thread_limit);
    if (outcome.report.starts_with("unsupported: ")) GTEST_SKIP() << outcome.report;
    // A thread error that escaped would have ended the child in std::terminate.
    ASSERT_TRUE(outcome.completed) << outcome.report;

    const Json answers = Json::parse(outcome.report, nullptr, false);
    ASSERT_TRUE(answers.is_array() && answers.size() == 2) << outcome.report;
    EXPECT_EQ(answers[0]["call"], "check_update");
    EXPECT_EQ(answers[0]["kind"], "command_error");
    const std::string reason = std::string("Cannot start the command: ") + std::strerror(EAGAIN);
    EXPECT_EQ(answers[0]["payload"], (Json{{"code", "server"}, {"message", reason}}));
    EXPECT_EQ(answers[1]["call"], "app_info");
    EXPECT_EQ(answers[1]["kind"], "value");
    EXPECT_EQ(answers[1]["payload"]["platformName"], "Voxtane");
}

}  // namespace
}  // namespace voxtane
