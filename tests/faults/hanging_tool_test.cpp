// A probing tool that starts a child of its own and then hangs: the scan
// waits out the tool's 3-second limit, no less and not much more, kills both,
// and still stores a snapshot with everything the other probes found, leaving
// the other stored members.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/scan_commands.hpp"
#include "storage/state_file.hpp"
#include "support/env_guard.hpp"
#include "support/processes.hpp"
#include "support/state_seed.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

namespace fs = std::filesystem;

std::string recorded(const char* name) {
    return test_support::read_file(fs::path(VOXTANE_TEST_FIXTURES) / "scan" / name);
}

TEST(HangingTool, TheScanStillStoresWhatTheOtherProbesFound) {
    test_support::TempTree tree;
    test_support::EnvGuard env;
    env.set("XDG_DATA_HOME", tree.path("data").string());
    const Stored linked{"0123456789ab4def8123456789abcdef", std::nullopt, 1765500000999, Account{"Ada", std::nullopt}};
    ASSERT_TRUE(test_support::seed_state_file(linked));

    // A hybrid laptop: Intel draws the desktop, an NVIDIA card without its driver's tool.
    tree.file("root/sys/class/drm/card0/device/vendor", "0x8086\n");
    tree.file("root/sys/class/drm/card1/device/vendor", "0x10de\n");
    tree.file("root/proc/meminfo", "MemTotal:       16777216 kB\n");
    tree.file("root/proc/cpuinfo", "processor\t: 0\nmodel name\t: Intel(R) Core(TM) i7-11800H\n");
    tree.file("root/etc/os-release", "NAME=\"Fedora Linux\"\nVERSION_ID=40\n");
    const fs::path log = tree.path("calls.log");
    const fs::path pids = tree.path("pids");
    auto tool = [&](const std::string& name, const std::string& body) {
        tree.script("tools/" + name, "echo " + name + " >> '" + log.string() + "'\n" + body);
    };
    // It prints the start of an answer, which must not be taken.
    tool("glxinfo", "sleep 300 &\necho \"$! $$\" > '" + pids.string() +
                        "'\necho 'OpenGL renderer string: Wrong Card 9000'\nsleep 300");
    tool("vulkaninfo", "cat <<'EOF'\n" + recorded("vulkaninfo-hybrid.txt") + "\nEOF");
    tool("xrandr", "cat <<'EOF'\n" + recorded("xrandr-two-outputs.txt") + "\nEOF");

    ScanEnv scan_env;
    scan_env.root = tree.path("root");
    scan_env.search_path = tree.path("tools").string();
    scan_env.now = [] { return std::uint64_t{1'700'000'000'000}; };
    // run_tool stays the program's own, with its real time limit.
    AppState state;
    BlockingWorker blocking;
    CommandContext context{state, [](const std::string&) { return std::optional<std::string>(); }, blocking};

    const auto started = std::chrono::steady_clock::now();
    auto scanned = scan_and_store(context, scan_env);
    const auto took = std::chrono::steady_clock::now() - started;

    // The hanging tool is given its full 3 seconds and not much more: the
    // other tools answer at once, so the whole scan ends well before 6.
    EXPECT_GE(took, std::chrono::seconds(3));
    EXPECT_LT(took, std::chrono::seconds(6));
    ASSERT_TRUE(scanned.has_value()) << scanned.error().message;
    EXPECT_EQ(scanned->gpu_name, "NVIDIA GeForce RTX 3050 Ti Laptop GPU");
    EXPECT_EQ(scanned->gpu_vendor, "NVIDIA");
    EXPECT_EQ(scanned->gpu_vram_mb, std::nullopt);
    EXPECT_EQ(scanned->display_width, 2560);
    EXPECT_EQ(scanned->display_height, 1440);
    EXPECT_EQ(scanned->refresh_hz, 144);
    EXPECT_EQ(scanned->cpu_name, "Intel(R) Core(TM) i7-11800H");
    EXPECT_EQ(scanned->ram_mb, 16384);
    EXPECT_EQ(scanned->os_name, "Linux (Fedora Linux 40)");
    EXPECT_EQ(scanned->scanned_at, 1'700'000'000'000u);

    Stored expected = linked;
    expected.snapshot = *scanned;
    EXPECT_EQ(test_support::load_state_file(), expected);
    // The three tools run side by side, so only which ran is fixed, not in what order.
    std::vector<std::string> ran;
    std::istringstream calls(test_support::read_file(log));
    for (std::string line; std::getline(calls, line);) ran.push_back(line);
    std::ranges::sort(ran);
    EXPECT_EQ(ran, (std::vector<std::string>{"glxinfo", "vulkaninfo", "xrandr"}));
    pid_t grandchild = 0, hung = 0;
    std::ifstream(pids) >> grandchild >> hung;
    ASSERT_GT(grandchild, 0);
    ASSERT_GT(hung, 0);
    EXPECT_TRUE(test_support::ends_within_a_while(hung));
    EXPECT_TRUE(test_support::ends_within_a_while(grandchild));
}

}  // namespace
}  // namespace voxtane
