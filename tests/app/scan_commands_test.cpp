/*
 * Tests the hardware scan against a seeded state file in a temporary data home. CommandHarness
 * points XDG_DATA_HOME at its own temporary tree through an EnvGuard, so the state file is read
 * and written there. linked_state gives a linked state with an old snapshot, a last sync time of
 * 42 and an account. Each success test checks that a scan replaces only the snapshot and keeps the
 * rest. The last test makes the data home unusable and expects a storage error.
 */
#include "app/scan_commands.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "scan/scan_fixtures.hpp"
#include "storage/state_file.hpp"
#include "support/env_guard.hpp"
#include "support/state_seed.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

struct CommandHarness {
    test_support::TempTree data_home;
    test_support::EnvGuard environment;
    AppState state;
    BlockingWorker blocking;
    CommandContext context{state, [](const std::string&) { return std::optional<std::string>(); }, blocking};

    CommandHarness() { environment.set("XDG_DATA_HOME", data_home.root().string()); }
};

// Rebuilt on each call, so it can serve both as the seed and as the expected value after the scan.
Stored linked_state() {
    Snapshot old;
    old.os_name = "Linux (Old 1)";
    old.scanned_at = 5;
    return Stored{"0123456789abcdef0123456789abcdef", old, 42, Account{"Ada", "https://example.invalid/a.png"}};
}

TEST(ScanPcHardware, StoresTheSnapshotItAnswersAndNothingElse) {
    CommandHarness harness;
    ASSERT_TRUE(test_support::seed_state_file(linked_state()));

    test_support::FakeMachine machine;
    // 8388608 kB of memory divided by 1024 is the 8192 MB expected below. The renderer line's
    // driver suffix " (radeonsi)" is expected to be cut from the GPU name.
    machine.file("/proc/meminfo", "MemTotal: 8388608 kB\n");
    machine.file("/etc/os-release", "NAME=Fedora\nVERSION_ID=40\n");
    machine.tool("glxinfo", "OpenGL renderer string: AMD Radeon RX 7600 (radeonsi)\n");

    auto answered = scan_and_store(harness.context, machine.env());
    ASSERT_TRUE(answered.has_value());
    EXPECT_EQ(answered->gpu_name, "AMD Radeon RX 7600");
    EXPECT_EQ(answered->ram_mb, 8192);

    auto stored = test_support::load_state_file();
    ASSERT_TRUE(stored.has_value());
    // The file must equal the seeded state with only the snapshot swapped for the one the scan
    // answered.
    Stored expected = linked_state();
    expected.snapshot = *answered;
    EXPECT_EQ(*stored, expected);
}

TEST(ScanPcHardware, CommandAnswersTheStoredSnapshotAsJson) {
    CommandHarness harness;
    ASSERT_TRUE(test_support::seed_state_file(linked_state()));

    auto commands = scan_commands();
    auto command =
        std::find_if(commands.begin(), commands.end(), [](const Command& c) { return c.name == "scan_pc_hardware"; });
    ASSERT_NE(command, commands.end());
    EXPECT_EQ(command->kind, CommandKind::async);
    EXPECT_TRUE(command->string_arguments.empty());

    // The real scan of this machine, whatever it finds.
    auto answer = command->run(harness.context, Json::object());
    ASSERT_TRUE(answer.has_value());
    auto stored = test_support::load_state_file();
    ASSERT_TRUE(stored.has_value());
    ASSERT_TRUE(stored->snapshot.has_value());
    // The command answers exactly what it stored, and the last sync time and the account pass
    // through the scan untouched.
    EXPECT_EQ(*answer, to_json(*stored->snapshot));
    EXPECT_EQ(stored->last_sync_at, 42u);
    EXPECT_EQ(stored->account, linked_state().account);
}

TEST(ScanPcHardware, FailsWithStorageWhenTheStateCannotBeSaved) {
    CommandHarness harness;
    // The data home is a file, so no folder can be made below it.
    harness.environment.set("XDG_DATA_HOME", harness.data_home.file("not-a-folder", "x").string());
    test_support::FakeMachine machine;
    auto answered = scan_and_store(harness.context, machine.env());
    ASSERT_FALSE(answered.has_value());
    // The failure to save is reported as ErrorCode::storage with some message, not as a scan
    // failure.
    EXPECT_EQ(answered.error().code, ErrorCode::storage);
    EXPECT_FALSE(answered.error().message.empty());
}

}  // namespace
}  // namespace voxtane
