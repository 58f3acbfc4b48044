#include "scan/run_tool.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <thread>

#include "support/processes.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

using std::nullopt;
using test_support::ends_within_a_while;
using test_support::TempTree;

// Long enough that a test waiting on it would time out rather than pass: a
// tool that ends by itself must be answered when it ends, not at the limit.
constexpr std::chrono::milliseconds patient_limit{std::chrono::minutes(5)};

std::optional<std::string> run_script(TempTree& tree, const std::string& body,
                                      std::chrono::milliseconds limit = patient_limit) {
    tree.script("tools/probe", body);
    return run_tool("probe", {}, tree.path("tools").string(), limit);
}

TEST(RunTool, AnswersOnlyCleanSuccessfulOutput) {
    struct {
        const char* name;
        const char* body;
        std::optional<std::string> expected;
    } cases[] = {
        {"success, untrimmed", "printf '  answer\\n\\n'", "  answer\n\n"},
        {"output with exit status 1", "echo answer; exit 1", nullopt},
        {"only white space", "printf ' \\n\\t \\n'", nullopt},
        {"nothing", "true", nullopt},
        {"not UTF-8", "printf 'GPU \\377\\376\\n'", nullopt},
        {"killed by a signal", "echo answer; kill -TERM $$", nullopt},
        {"no arguments, noise on stderr", "echo \"$#\"; echo noise >&2", "0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        EXPECT_EQ(run_script(tree, c.body), c.expected);
    }
}

TEST(RunTool, PassesArgumentsAndLooksTheToolUpInTheSearchPathInOrder) {
    TempTree tree;
    tree.script("first/tool", "echo first \"$@\"");
    tree.script("second/tool", "echo second");
    tree.file("plain/tool", "echo not executable");
    const std::string path = tree.path("empty").string() + ":" + tree.path("plain").string() + ":" +
                             tree.path("first").string() + ":" + tree.path("second").string();
    EXPECT_EQ(run_tool("tool", {"-a", "two words"}, path, patient_limit), "first -a two words\n");
}

TEST(RunTool, MissingToolAnswersNothingAtOnce) {
    TempTree tree;
    EXPECT_EQ(run_tool("no-such-probe", {}, tree.root().string(), patient_limit), nullopt);
    EXPECT_EQ(run_tool("", {}, "/bin:/usr/bin", patient_limit), nullopt);
}

TEST(RunTool, ReadsOutputLargerThanAPipeWhole) {
    TempTree tree;
    auto output = run_script(tree, "head -c 1048576 /dev/zero | tr '\\0' 'a'");
    ASSERT_TRUE(output.has_value());
    EXPECT_EQ(output->size(), 1048576u);
    EXPECT_EQ(output->find_first_not_of('a'), std::string::npos);
}

TEST(RunTool, AToolThatFloodsItsOutputIsCutOffWithoutAnAnswer) {
    TempTree tree;
    // `yes` never ends by itself: only the output cap, long before the limit, stops it.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(run_script(tree, "exec yes 'a line of a tool that never stops'"), nullopt);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
}

TEST(RunTool, KillsAHangingToolAndItsChildAtTheLimitAndReapsIt) {
    TempTree tree;
    const auto pids = tree.path("pids");
    auto output =
        run_script(tree, "sleep 300 &\necho \"$$ $!\" > '" + pids.string() + "'\necho partial answer\nsleep 300",
                   std::chrono::milliseconds(300));
    EXPECT_EQ(output, nullopt);

    pid_t tool = 0, grandchild = 0;
    std::ifstream(pids) >> tool >> grandchild;
    ASSERT_GT(tool, 0);
    ASSERT_GT(grandchild, 0);
    // Reaped: it is no longer our child, so no zombie is left behind.
    EXPECT_EQ(waitpid(tool, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_TRUE(ends_within_a_while(grandchild));
}

TEST(RunTool, KillsAToolThatLeftItsGroupAtTheLimitAndReapsIt) {
    TempTree tree;
    const auto pids = tree.path("pids");
    // The tool joins the program's own group, out of reach of a kill aimed at
    // its group, and would then sleep far past the limit. The limit leaves it
    // time to get there even on a busy machine.
    const auto escape = tree.file("escape.pl", R"(setpgrp(0, getpgrp(getppid())) or exit 3;
open(my $out, ">", $ARGV[0]) or exit 4;
print $out "$$ ", getpgrp(0), "\n";
close($out);
print "partial answer\n";
sleep 60;
)");
    const auto started = std::chrono::steady_clock::now();
    auto output =
        run_script(tree, "exec perl '" + escape.string() + "' '" + pids.string() + "'", std::chrono::seconds(2));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(output, nullopt);

    pid_t tool = 0, group = 0;
    std::ifstream(pids) >> tool >> group;
    ASSERT_GT(tool, 0);
    ASSERT_EQ(group, getpgrp()) << "the tool did not leave its group";
    EXPECT_LT(took, std::chrono::seconds(10));
    // Killed and reaped: no zombie, and nothing left sleeping in our group.
    EXPECT_EQ(waitpid(tool, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(RunTool, LeavesNothingRunningInTheToolsGroupAfterItAnswers) {
    TempTree tree;
    const auto pids = tree.path("pids");
    // The background child keeps the output pipe open; the answer must not wait for it.
    auto output = run_script(tree, "sleep 300 &\necho $! > '" + pids.string() + "'\necho done");
    EXPECT_EQ(output, "done\n");
    pid_t grandchild = 0;
    std::ifstream(pids) >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(ends_within_a_while(grandchild));
}

TEST(RunTool, StartsTheToolInItsOwnGroupWithNullInputAndErrorAndNoOtherDescriptor) {
    // A descriptor the program left inheritable must still not reach the tool.
    const int inheritable = open("/dev/null", O_RDONLY);
    ASSERT_GE(inheritable, 3);
    TempTree tree;
    auto output = run_script(tree,
                             "read pid comm state ppid pgrp rest < /proc/$$/stat\n"
                             "echo \"$(test $pid = $pgrp && echo own-group)\"\n"
                             "readlink /proc/$$/fd/0 /proc/$$/fd/2\n"
                             "test -e /proc/$$/fd/" +
                                 std::to_string(inheritable) +
                                 " && echo inherited\n"
                                 "exit 0");
    close(inheritable);
    EXPECT_EQ(output, "own-group\n/dev/null\n/dev/null\n");
}

}  // namespace
}  // namespace voxtane
