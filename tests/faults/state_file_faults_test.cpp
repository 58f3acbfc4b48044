// state.json when the disk stops taking writes: the folder turns read-only
// under the running program, the disk fills up, the file size limit is
// reached. Reading still works, each write fails with "storage" and the
// system's text, and the file on disk stays byte for byte as it was, with no
// temporary file left beside it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "fault_process.hpp"
#include "storage/state_file.hpp"
#include "support/env_guard.hpp"
#include "support/state_seed.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

namespace fs = std::filesystem;
using test_support::TempTree;

Stored linked_state() {
    Snapshot snapshot;
    snapshot.os_name = "Linux (Debian GNU/Linux 12)";
    snapshot.cpu_name = "Ryzen 5 5600";
    snapshot.ram_mb = 32011;
    snapshot.scanned_at = 1765500000123;
    return Stored{"0123456789ab4def8123456789abcdef", snapshot, 1765500000999,
                  Account{"Ada", "https://a.example/a.png"}};
}

std::string describe(const CommandError& error) {
    return std::string(to_string(error.code)) + ": " + error.message;
}

// How one case stops the disk from taking writes. `prepare` runs before the
// first save (a file system to hold the data home), `strike` after it.
struct Fault {
    std::function<std::optional<std::string>(const fs::path& data_home)> prepare;
    std::function<std::optional<std::string>(const fs::path& data_home)> strike;
    std::string system_text;
};

// In the child: save a linked state, strike, then read and write the way the
// commands do, and look at the disk from inside (a private mount ends with it).
std::string stage(const Fault& fault, const fs::path& data_home) {
    ::umask(022);
    const fs::path folder = data_home / "com.voxtane.pccheck";
    if (fault.prepare) {
        if (auto why = fault.prepare(data_home)) return "unsupported: " + *why;
    }
    if (!test_support::seed_state_file(linked_state())) return "the first save failed";
    const std::string before = test_support::read_file(folder / "state.json");
    if (auto why = fault.strike(data_home)) return "unsupported: " + *why;

    std::string report;
    auto loaded = test_support::load_state_file();
    report +=
        "load: " +
        (loaded ? (*loaded == linked_state() ? "the saved record" : "another record") : describe(loaded.error())) +
        "\n";
    StateFile state_file;
    auto changed = state_file.change([](Stored& stored) { stored.last_sync_at = 1765500009999; });
    report += "change: " + (changed ? "saved" : describe(changed.error())) + "\n";
    auto saved = state_file.change([](Stored& stored) {
        stored = Stored{linked_state().install_id, std::nullopt, std::nullopt, std::nullopt};
    });
    report += "save: " + (saved ? "saved" : describe(saved.error())) + "\n";
    report += std::string("state.json: ") +
              (test_support::read_file(folder / "state.json") == before ? "as before" : "altered") + "\n";
    report += "folder: " + test_support::listing(folder) + "\n";
    return report;
}

void expect_nothing_lost(const Fault& fault) {
    TempTree tree;
    test_support::EnvGuard env;
    const fs::path data_home = tree.path("data");
    env.set("XDG_DATA_HOME", data_home.string());
    fs::create_directories(data_home);
    // An unprivileged child must reach the folder to read the file.
    fs::permissions(tree.root(), fs::perms(0755));
    fs::permissions(data_home, fs::perms(0755));

    auto outcome = test_support::run_in_child([&] { return stage(fault, data_home); });
    ASSERT_TRUE(outcome.completed) << outcome.report;
    if (outcome.report.starts_with("unsupported: ")) GTEST_SKIP() << outcome.report;
    const std::string refused = "storage: " + fault.system_text;
    EXPECT_EQ(outcome.report, "load: the saved record\nchange: " + refused + "\nsave: " + refused +
                                  "\nstate.json: as before\nfolder: state.json\n");
}

std::optional<std::string> small_file_system(const fs::path& data_home) {
    return test_support::mount_private_tmpfs(data_home, "size=64k,mode=0755");
}

// Takes every block that is left, then answers.
std::optional<std::string> fill_up(const fs::path& data_home) {
    const int filler = ::open((data_home / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (filler < 0) return std::string("cannot create the filler: ") + std::strerror(errno);
    const std::string block(4096, 'f');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    const int error = errno;
    ::close(filler);
    if (error != ENOSPC) return std::string("the disk did not fill up: ") + std::strerror(error);
    return std::nullopt;
}

// Root writes anywhere, so as root the folder and its state file are handed to
// the user the child then becomes; any other user keeps its own rights.
std::optional<std::string> act_as_nobody_if_root(const fs::path& folder) {
    if (::geteuid() != 0) return std::nullopt;
    constexpr uid_t nobody = 65534;
    if (::chown(folder.c_str(), nobody, nobody) != 0 || ::chown((folder / "state.json").c_str(), nobody, nobody) != 0)
        return std::string("chown: ") + std::strerror(errno);
    if (!test_support::become_nobody()) return std::string("cannot give up root");
    return std::nullopt;
}

TEST(StateFolderTurnsReadOnly, ForTheUserTheProgramRunsAs) {
    expect_nothing_lost({
        .prepare = nullptr,
        .strike = [](const fs::path& data_home) -> std::optional<std::string> {
            const fs::path folder = data_home / "com.voxtane.pccheck";
            fs::permissions(folder, fs::perms(0555));
            return act_as_nobody_if_root(folder);
        },
        .system_text = "Permission denied",
    });
}

TEST(StateFileTurnsReadOnly, InAFolderThatStillTakesWrites) {
    expect_nothing_lost({
        .prepare = nullptr,
        .strike = [](const fs::path& data_home) -> std::optional<std::string> {
            const fs::path folder = data_home / "com.voxtane.pccheck";
            fs::permissions(folder / "state.json", fs::perms(0444));
            return act_as_nobody_if_root(folder);
        },
        .system_text = "Permission denied",
    });
}

TEST(StateFolderTurnsReadOnly, WhenItsFileSystemIsRemountedReadOnly) {
    expect_nothing_lost({
        .prepare = small_file_system,
        .strike = test_support::remount_read_only,
        .system_text = "Read-only file system",
    });
}

TEST(DiskFull, OnASmallFileSystemThatIsFilledUp) {
    expect_nothing_lost({.prepare = small_file_system, .strike = fill_up, .system_text = "No space left on device"});
}

TEST(DiskFull, UnderAFileSizeLimitSmallerThanTheState) {
    expect_nothing_lost({
        .prepare = nullptr,
        .strike = [](const fs::path&) -> std::optional<std::string> {
            // Past the limit a write fails with EFBIG instead of killing the process.
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{64, 64};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit: ") + std::strerror(errno);
            return std::nullopt;
        },
        .system_text = "File too large",
    });
}

}  // namespace
}  // namespace voxtane
