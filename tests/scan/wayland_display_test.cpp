/*
 * Tests the Wayland path of the display scan against TestCompositor outputs, a compositor that
 * never answers, a socket nobody listens at, and a real headless weston. Each case builds a
 * ScanEnv from a FakeMachine and points wayland_display at the socket under test. A bare socket
 * name is joined to runtime_dir. The weston case checks the scan against wayland-info's reading of
 * the same output, so both readers must agree on the current mode and its rounded rate. When the
 * compositor gives nothing, detect_display falls through to the fake xrandr tool.
 */
#include "scan/wayland_display.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <regex>
#include <thread>

#include "scan/display_detect.hpp"
#include "scan/scan_fixtures.hpp"
#include "scan/test_compositor.hpp"
#include "support/processes.hpp"

extern char** environ;

namespace voxtane {
namespace {

using std::nullopt;
using test_support::FakeOutput;
using test_support::TestCompositor;

// Overrides only the Wayland display. A full path works alone; a bare name also needs runtime_dir.
ScanEnv asking(const std::string& socket_path) {
    test_support::FakeMachine machine;
    ScanEnv env = machine.env();
    env.wayland_display = socket_path;
    return env;
}

// Traced: 143912 mHz is 143.912 Hz, rounded to 144. 59940 gives 59.94, rounded to 60. A rate of 0
// keeps the size but leaves the rate unknown. 1000500 mHz, just past 1000 Hz, rejects the output,
// and with no other output the answer is nullopt.
TEST(AskCompositor, TakesTheFirstOutputWithACurrentModeInBounds) {
    struct {
        const char* name;
        std::vector<FakeOutput> outputs;
        std::optional<DisplayInfo> expected;
    } cases[] = {
        {"two outputs: the first announced wins, 143.912 Hz rounds to 144",
         {{2560, 1440, 143912}, {1920, 1080, 60000}},
         DisplayInfo{2560, 1440, 144}},
        {"an output without a current mode gives way",
         {{3840, 2160, 60000, false}, {1920, 1080, 59940}},
         DisplayInfo{1920, 1080, 60}},
        {"an output out of bounds gives way", {{0, 0, 60000}, {1920, 1200, 165000}}, DisplayInfo{1920, 1200, 165}},
        {"a rate the compositor does not know", {{1280, 800, 0}}, DisplayInfo{1280, 800, nullopt}},
        {"a rate past 1000 Hz is no mode", {{1280, 800, 1000500}}, nullopt},
        {"no output at all", {}, nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh compositor on its own temporary socket, so no output from one
        // case reaches the next.
        TestCompositor compositor(c.outputs);
        EXPECT_EQ(ask_compositor(asking(compositor.socket_path())), c.expected);
    }
}

TEST(AskCompositor, FindsTheSocketByNameInTheRuntimeFolder) {
    TestCompositor compositor({{1600, 900, 60000}});
    const std::filesystem::path socket = compositor.socket_path();
    // Only the file name goes into wayland_display, so the scan must join it to runtime_dir. With
    // runtime_dir emptied, the same name resolves to nothing.
    ScanEnv env = asking(socket.filename().string());
    env.runtime_dir = socket.parent_path().string();
    EXPECT_EQ(ask_compositor(env), (DisplayInfo{1600, 900, 60}));
    env.runtime_dir = "";
    EXPECT_EQ(ask_compositor(env), nullopt);
}

TEST(AskCompositor, GivesUpOnACompositorThatNeverAnswersAndTheScanFallsThrough) {
    test_support::SilentCompositor silent;
    // The silent server takes the connection but sends no events, so only the 300 ms limit ends
    // the wait.
    EXPECT_EQ(ask_compositor_outputs(silent.socket_path(), std::chrono::milliseconds{300}), nullopt);

    // The display then comes from the next source, after the tools' time limit.
    test_support::FakeMachine machine;
    machine.tool("xrandr", "   1920x1080     60.00*+\n");
    ScanEnv env = machine.env();
    env.wayland_display = silent.socket_path();
    EXPECT_EQ(detect_display(env), (DisplayInfo{1920, 1080, 60}));
    // The recorded calls hold xrandr alone, so the Wayland attempt ran no tool of its own before
    // the fallback.
    EXPECT_EQ(machine.calls(), std::vector<std::string>{"xrandr --current"});
}

TEST(AskCompositor, AsksNothingWithoutACompositorOrOfASocketNobodyListensAt) {
    test_support::FakeMachine machine;
    machine.tool("xrandr", "   1920x1080     60.00*+\n");
    ScanEnv env = machine.env();
    EXPECT_EQ(detect_display(env), (DisplayInfo{1920, 1080, 60}));
    // Nothing listens at this path, so the connection fails and the answer is nullopt.
    env.wayland_display = machine.env().root.string() + "/no-such-socket";
    EXPECT_EQ(ask_compositor(env), nullopt);
}

// Weston's headless backend, the real compositor; wayland-info, which reads
// the same protocol with code of its own, says what it advertises.
class Weston {
public:
    // Spawns weston headless at 1600x900, with the temporary tree as both runtime folder and home.
    // Stdout is discarded and stderr goes to weston.log in the tree. A failed spawn leaves m_pid
    // at -1, so oracle returns nullopt without trying and the destructor does nothing.
    Weston() {
        // Owner-only access, the mode the XDG base directory spec requires of XDG_RUNTIME_DIR.
        std::filesystem::permissions(m_tree.root(), std::filesystem::perms::owner_all);
        const std::string runtime = m_tree.root().string();
        std::vector<std::string> args{"weston",
                                      "--backend=headless-backend.so",
                                      "--socket=wayland-scan",
                                      "--width=1600",
                                      "--height=900",
                                      "--idle-time=0",
                                      "--no-config"};
        // PATH is passed through, empty if unset; nothing else of the test's environment reaches
        // weston.
        std::vector<std::string> env{"XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime,
                                     "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "")};
        std::vector<char*> argv, envp;
        for (auto& arg : args) argv.push_back(arg.data());
        for (auto& value : env) envp.push_back(value.data());
        // posix_spawnp needs both arrays ended by a null pointer. Their entries point into args
        // and env, which must outlive the call.
        argv.push_back(nullptr);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, (runtime + "/weston.log").c_str(), O_WRONLY | O_CREAT, 0600);
        if (posix_spawnp(&m_pid, "weston", &actions, nullptr, argv.data(), envp.data()) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Weston() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    [[nodiscard]] std::string runtime() const { return m_tree.root().string(); }
    // What wayland-info reads of the first output's current mode, once weston answers.
    [[nodiscard]] std::optional<std::smatch> oracle(std::string& text) const {
        // Matches lazily from the first wl_output interface to the first mode flagged current
        // after it. It captures width, height, and the refresh in Hz with its decimals.
        static const std::regex current(
            R"(interface: 'wl_output'[\s\S]*?width: (\d+) px, height: (\d+) px, refresh: ([\d.]+) Hz,\s*flags: current)");
        // Tries up to 100 times, 100 ms apart, about ten seconds in all, because weston's socket
        // may not answer yet when the constructor returns.
        for (int attempt = 0; attempt < 100 && m_pid > 0; ++attempt) {
            text = test_support::run_command("XDG_RUNTIME_DIR='" + runtime() +
                                             "' WAYLAND_DISPLAY=wayland-scan wayland-info 2>/dev/null")
                       .text;
            std::smatch found;
            if (std::regex_search(text, found, current)) return found;
            std::this_thread::sleep_for(std::chrono::milliseconds{100});
        }
        return nullopt;
    }

private:
    test_support::TempTree m_tree;
    pid_t m_pid = -1;
};

TEST(AskCompositor, ReadsWhatWestonAdvertisesAsWaylandInfoReadsIt) {
    Weston weston;
    std::string text;
    auto found = weston.oracle(text);
    ASSERT_TRUE(found) << "wayland-info never saw weston's output:\n" << text;
    const std::string width = (*found)[1], height = (*found)[2], refresh = (*found)[3];
    // Rounds wayland-info's decimal rate to whole Hz, e.g. 60.000 becomes 60, so it compares with
    // the scan's DisplayInfo.
    const DisplayInfo expected{std::stoi(width), std::stoi(height),
                               static_cast<std::int32_t>(std::lround(std::stod(refresh)))};
    EXPECT_EQ(expected, (DisplayInfo{1600, 900, 60}));

    ScanEnv env = asking("wayland-scan");
    env.runtime_dir = weston.runtime();
    EXPECT_EQ(ask_compositor(env), expected);
    EXPECT_EQ(detect_display(env), expected);
}

}  // namespace
}  // namespace voxtane
