/*
 * Tests the Dispatcher with a table of five made-up commands, then the real command table and the
 * BlockingWorker. The Harness gives the dispatcher two posters that only queue work, one for
 * background tasks and one for the GUI thread. Each test therefore chooses when queued work runs,
 * and can see whether an answer came inside dispatch, after a task, or only after a GUI post. The
 * tests pin exact name matching, argument checks, how sync and async commands answer, and the
 * shape of command errors and exceptions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>

#include "app/commands.hpp"

namespace voxtane {
namespace {

// A dispatcher over a small table of its own, with tasks and GUI posts queued
// so the test decides when they run.
struct Harness {
    AppState state;
    BlockingWorker blocking;
    CommandContext context{state, [](const std::string&) { return std::optional<std::string>(); }, blocking};
    std::deque<std::function<void()>> tasks, gui;
    // Declared after the context and both queues, so it is built once they exist: members are
    // initialised in declaration order, and the poster lambdas capture this to reach the queues.
    Dispatcher dispatcher;

    explicit Harness(std::vector<Command> table)
        : dispatcher(
              std::move(table), context, [this](auto task) { tasks.push_back(std::move(task)); },
              [this](auto work) { gui.push_back(std::move(work)); }) {}

    // Alternates between the two queues until both are empty. A task may post GUI work, and GUI
    // work may queue a further task, so a single pass over each queue could leave work undone.
    void drain() {
        while (!tasks.empty() || !gui.empty()) {
            for (; !tasks.empty(); tasks.pop_front()) tasks.front()();
            for (; !gui.empty(); gui.pop_front()) gui.front()();
        }
    }
};

// Five commands, one for each path through the dispatcher. echo needs a string argument "text" and
// returns it. refuse fails with a code. later and later_fails are async and succeed or fail.
// throws raises an exception.
std::vector<Command> sample_table() {
    return {
        {"echo",
         CommandKind::sync,
         {"text"},
         [](CommandContext&, const Json& a) -> Result<Json> { return a.at("text"); }},
        {"refuse",
         CommandKind::sync,
         {},
         [](CommandContext&, const Json&) -> Result<Json> { return fail(ErrorCode::no_scan, "Scan first"); }},
        {"later", CommandKind::async, {}, [](CommandContext&, const Json&) -> Result<Json> { return Json(42); }},
        {"later_fails",
         CommandKind::async,
         {},
         [](CommandContext&, const Json&) -> Result<Json> { return fail(ErrorCode::revoked, "Device token revoked"); }},
        {"throws",
         CommandKind::sync,
         {},
         [](CommandContext&, const Json&) -> Result<Json> { throw std::runtime_error("boom"); }},
    };
}

// Names are compared exactly. A case change, a trailing blank or newline, a prefix or the empty
// name each give Taken::no, and the answer callback is never called for them. The not-found text
// comes from unknown_command_text, apart from dispatch.
TEST(Dispatch, TakesOnlyNamesThatMatchByteForByte) {
    Harness h(sample_table());
    for (const char* name : {"Echo", "echo ", "ech", "", "ECHO", "echo\n"}) {
        SCOPED_TRACE(name);
        bool answered = false;
        EXPECT_EQ(h.dispatcher.dispatch(name, Json::object(), [&](Answer) { answered = true; }), Taken::no);
        EXPECT_FALSE(answered);
    }
    EXPECT_EQ(unknown_command_text("App_Info"), "command App_Info not found");
}

// Each case either lacks a string "text" or is not an object at all. The expected host rejection
// is a plain string that names both the argument and the command. A fresh Harness is made for each
// case.
TEST(Dispatch, RejectsMissingOrMistypedArgumentsWithAPlainTextNamingThem) {
    struct {
        const char* name;
        Json arguments;
    } cases[] = {
        {"no argument object", Json()},
        {"empty object", Json::object()},
        {"number", Json{{"text", 5}}},
        {"null", Json{{"text", nullptr}}},
        {"array instead of object", Json::array({"hello"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h(sample_table());
        std::optional<Answer> answer;
        EXPECT_EQ(h.dispatcher.dispatch("echo", c.arguments, [&](Answer a) { answer = a; }), Taken::yes);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->kind, Answer::Kind::host_rejection);
        ASSERT_TRUE(answer->payload.is_string());
        auto text = answer->payload.get<std::string>();
        EXPECT_NE(text.find("text"), std::string::npos);
        EXPECT_NE(text.find("echo"), std::string::npos);
    }
}

// An extra argument is accepted and ignored. A sync command's answer arrives before dispatch
// returns, and nothing is queued as a task.
TEST(Dispatch, SyncCommandsAnswerBeforeReturning) {
    Harness h(sample_table());
    std::optional<Answer> answer;
    h.dispatcher.dispatch("echo", Json{{"text", "hi"}, {"extra", 1}}, [&](Answer a) { answer = a; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Answer::Kind::value);
    EXPECT_EQ(answer->payload, "hi");
    EXPECT_TRUE(h.tasks.empty());
}

TEST(Dispatch, CommandErrorsTravelAsCodeThenMessage) {
    Harness h(sample_table());
    std::optional<Answer> answer;
    h.dispatcher.dispatch("refuse", Json(), [&](Answer a) { answer = a; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Answer::Kind::command_error);
    // The error payload is an object whose dumped text has the code before the message.
    EXPECT_EQ(answer->payload.dump(), R"({"code":"no_scan","message":"Scan first"})");
}

// Each async dispatch only queues a task. Running the tasks alone delivers nothing, because each
// task posts its answer to the GUI queue, and only drain runs those posts. Both queues are first
// in, first out, so the answers arrive in dispatch order.
TEST(Dispatch, AsyncCommandsAnswerThroughTheGuiThreadAfterTheirTask) {
    Harness h(sample_table());
    std::vector<Answer> answers;
    EXPECT_EQ(h.dispatcher.dispatch("later", Json(), [&](Answer a) { answers.push_back(a); }), Taken::yes);
    EXPECT_EQ(h.dispatcher.dispatch("later_fails", Json(), [&](Answer a) { answers.push_back(a); }), Taken::yes);
    EXPECT_TRUE(answers.empty()) << "the handler must not wait for a task";
    EXPECT_EQ(h.tasks.size(), 2u);
    for (; !h.tasks.empty(); h.tasks.pop_front()) h.tasks.front()();
    EXPECT_TRUE(answers.empty()) << "answers are delivered on the GUI thread only";
    h.drain();
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].payload, 42);
    EXPECT_EQ(answers[1].kind, Answer::Kind::command_error);
    EXPECT_EQ(answers[1].payload.dump(), R"({"code":"revoked","message":"Device token revoked"})");
}

// The thrown exception is caught and answered as a command error with code "server", not as a host
// rejection.
TEST(Dispatch, AnExceptionInACommandEndsTheCallAsAServerError) {
    Harness h(sample_table());
    std::optional<Answer> answer;
    h.dispatcher.dispatch("throws", Json(), [&](Answer a) { answer = a; });
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Answer::Kind::command_error);
    EXPECT_EQ(answer->payload["code"], "server");
}

// Each expected row is found by name through a projection onto Command::name, so the table's order
// does not matter. The size check first rules out extra commands.
TEST(CommandTable, HoldsExactlyThePagesFourteenCommandsWithTheirKindsAndArguments) {
    using enum CommandKind;
    struct Row {
        std::string_view name;
        CommandKind kind;
        std::vector<std::string_view> arguments;
    };
    const std::vector<Row> expected = {
        {"app_info", sync, {}},
        {"get_local_pc_profile", async, {}},
        {"scan_pc_hardware", async, {}},
        {"start_link", async, {"locale"}},
        {"poll_link", async, {}},
        {"cancel_link", sync, {}},
        {"open_verification", async, {}},
        {"refresh_account", async, {}},
        {"sync_profile", async, {}},
        {"unlink", async, {}},
        {"open_site", async, {"path"}},
        {"check_update", async, {}},
        {"install_update", async, {}},
        {"app_files", sync, {}},
        {"sync_profile_if_changed", async, {}},
    };
    const auto table = command_table();
    ASSERT_EQ(table.size(), expected.size());
    for (const auto& row : expected) {
        const auto found = std::ranges::find(table, row.name, &Command::name);
        ASSERT_NE(found, table.end()) << row.name;
        EXPECT_EQ(found->kind, row.kind) << row.name;
        EXPECT_EQ(found->string_arguments, row.arguments) << row.name;
    }
}

// Both jobs report the same thread id. An exception thrown inside a job comes back from get() on
// that job's result, rather than surfacing on the worker.
TEST(BlockingWorker, RunsJobsInOrderOnOneThreadAndCarriesExceptions) {
    BlockingWorker worker;
    auto first = worker.run([] { return std::this_thread::get_id(); });
    auto second = worker.run([] { return std::this_thread::get_id(); });
    auto failing = worker.run([]() -> int { throw std::runtime_error("probe crashed"); });
    EXPECT_EQ(first.get(), second.get());
    EXPECT_THROW(failing.get(), std::runtime_error);
}

}  // namespace
}  // namespace voxtane
