// A save killed between writing its new file and renaming it into place: the
// new file, under its temporary name, must not outlive the program's next
// start, and a token in one must not outlive "Unlink this PC".

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/unique_fd.hpp"
#include "storage/data_folder.hpp"
#include "storage/token_store.hpp"
#include "support/env_guard.hpp"
#include "support/temp_tree.hpp"

extern char** environ;

namespace voxtane {
namespace {

namespace fs = std::filesystem;

const std::string install_id = "0123456789ab4def8123456789abcdef";

// Runs the save of `what` in a process of its own, which is killed at the
// rename; answers whether it died that way.
testing::AssertionResult save_then_die(const std::string& what) {
    std::vector<std::string> arguments{VOXTANE_SAVE_THEN_DIE, what, install_id};
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (const int failed = ::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ); failed != 0)
        return testing::AssertionFailure() << "cannot start the saver: " << std::strerror(failed);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "the saver was not killed in its save (status " << status << ")";
}

// The names in `folder` that a save writes before its rename.
std::vector<std::string> temporaries_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename();
        if (name.starts_with('.') && name.ends_with(".tmp")) names.push_back(name);
    }
    return names;
}

TEST(InterruptedSaves, LeaveNothingOnceTheProgramStartsAgainOrTheTokenIsDeleted) {
    enum class Then { start_again, delete_token };
    const struct {
        const char* what;
        const char* folder;  // below the test's tree
        Then then;
    } cases[] = {
        {"token", "data/com.voxtane.pccheck", Then::start_again},
        {"token", "data/com.voxtane.pccheck", Then::delete_token},
        {"state", "data/com.voxtane.pccheck", Then::start_again},
        {"locale", "state/com.voxtane.pccheck", Then::start_again},
        {"window", "state/com.voxtane.pccheck", Then::start_again},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (c.then == Then::start_again ? ", then a new start" : ", then unlink"));
        test_support::TempTree tree;
        test_support::EnvGuard env;
        env.set("XDG_DATA_HOME", tree.path("data").string());
        env.set("XDG_STATE_HOME", tree.path("state").string());
        // A bus with nothing behind it: the token goes to its file.
        env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tree.path("no-bus").string());
        for (const char* folder : {"data/com.voxtane.pccheck", "state/com.voxtane.pccheck"}) {
            fs::create_directories(tree.path(folder));
            fs::permissions(tree.path(folder), fs::perms(0700));
        }

        ASSERT_TRUE(save_then_die(c.what));
        const fs::path folder = tree.path(c.folder);
        const auto left = temporaries_in(folder);
        ASSERT_EQ(left.size(), 1u) << "the fault was not staged";
        if (std::string_view(c.what) == "token") {
            EXPECT_EQ(test_support::read_file(folder / left[0]), "tok-killed-in-save");
        }

        if (c.then == Then::start_again) {
            init_token_folder();
        } else {
            set_token_folder(tree.path("data/com.voxtane.pccheck"));
            delete_device_token(install_id);
        }
        EXPECT_EQ(temporaries_in(folder), std::vector<std::string>{});
        set_token_folder(std::nullopt);
    }
}

// What the removal leaves alone: a save that is still running (it holds its
// new file locked), anything that is not a regular file, and other names.
TEST(InterruptedSaves, StartLeavesWhatIsNoLeftoverOfASave) {
    test_support::TempTree tree;
    test_support::EnvGuard env;
    env.set("XDG_DATA_HOME", tree.path("data").string());
    env.set("XDG_STATE_HOME", tree.path("state").string());
    const fs::path folder = tree.path("data/com.voxtane.pccheck");
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0700));
    const fs::path elsewhere = tree.file("elsewhere", "kept");

    const auto in_folder = [&](const std::string& name) { return "data/com.voxtane.pccheck/" + name; };
    tree.file(in_folder(".state.json.0123456789abcdef.tmp"), "left by a killed save");
    const fs::path running = tree.file(in_folder(".state.json.fedcba9876543210.tmp"), "a save still running");
    UniqueFd held(::open(running.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(held.get(), LOCK_EX | LOCK_NB), 0);
    fs::create_symlink(elsewhere, folder / ".locale.0123456789abcdef.tmp");
    ASSERT_EQ(::mkfifo((folder / ".window.json.0123456789abcdef.tmp").c_str(), 0600), 0);
    fs::create_directories(folder / ".device-token-x.0123456789abcdef.tmp");
    for (const char* other : {".state.json.0123456789ABCDEF.tmp", ".state.json.0123456789abcde.tmp", "state.json.tmp",
                              ".state.json.0123456789abcdef.tmp~", "notes.0123456789abcdef.tmp"})
        tree.file(in_folder(other), "not a save's");

    init_token_folder();
    set_token_folder(std::nullopt);

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{
                         ".device-token-x.0123456789abcdef.tmp",
                         ".locale.0123456789abcdef.tmp",
                         ".state.json.0123456789ABCDEF.tmp",
                         ".state.json.0123456789abcde.tmp",
                         ".state.json.0123456789abcdef.tmp~",
                         ".state.json.fedcba9876543210.tmp",
                         ".window.json.0123456789abcdef.tmp",
                         "notes.0123456789abcdef.tmp",
                         "state.json.tmp",
                     }));
    EXPECT_EQ(test_support::read_file(elsewhere), "kept");
}

}  // namespace
}  // namespace voxtane
