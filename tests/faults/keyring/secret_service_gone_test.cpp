// The Secret Service going away under the running program: run only through
// scripts/with-keyring.sh, which gives this program a private bus and an
// unlocked keyring daemon of its own, which this test stops and starts again.
//
// While the daemon is gone the bus starts another on demand, with the keyring
// locked and no one to type its password: the token store falls back to its
// file for reading and storing, nothing fails and nothing on disk is lost.
// Once the keyring is back, the token kept there is found again.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "storage/data_folder.hpp"
#include "storage/state_file.hpp"
#include "storage/token_store.hpp"
#include "support/env_guard.hpp"
#include "support/processes.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

namespace fs = std::filesystem;
using test_support::run_command;

// The process that owns the Secret Service's name on this private bus, or 0.
pid_t secret_service_owner() {
    auto answer = run_command(
        "dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
        "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null");
    auto at = answer.text.find("uint32 ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(answer.text.substr(at + 7)));
}

bool has_ended(pid_t pid) {
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) return true;
    char line[512] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    const char* after_name = read ? std::strrchr(line, ')') : nullptr;
    return after_name && after_name[1] == ' ' && after_name[2] == 'Z';
}

// Stops the daemon that serves the keyring now; true once it is gone.
bool stop_secret_service() {
    const pid_t owner = secret_service_owner();
    if (owner <= 0 || ::kill(owner, SIGTERM) != 0) return false;
    for (int i = 0; i < 500 && !has_ended(owner); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return has_ended(owner);
}

class SecretServiceGone : public ::testing::Test {
protected:
    void SetUp() override {
        const char* inside = std::getenv("VOXTANE_TEST_KEYRING");
        ASSERT_TRUE(inside && std::string(inside) == "1")
            << "run through scripts/with-keyring.sh; it keeps the tests away from your own keyring";
        // A daemon the bus starts on demand asks for the keyring's password
        // through a prompt window; with no display it gives up at once.
        ASSERT_EQ(run_command("dbus-send --session --type=method_call --dest=org.freedesktop.DBus "
                              "/org/freedesktop/DBus org.freedesktop.DBus.UpdateActivationEnvironment "
                              "dict:string:string:DISPLAY,,WAYLAND_DISPLAY,")
                      .status,
                  0);
        // The keyring's own files stay where the session keeps them.
        const char* session_data_home = std::getenv("XDG_DATA_HOME");
        m_keyring_data_home = session_data_home ? session_data_home : "";
        m_env.set("XDG_DATA_HOME", m_tree.path("data").string());
        init_token_folder();
    }
    void TearDown() override { set_token_folder(std::nullopt); }

    [[nodiscard]] fs::path token_path() const {
        return m_tree.path("data/com.voxtane.pccheck/device-token-" + install_id);
    }

    // Starts the keyring daemon again, unlocked, over the session's keyring
    // files, and waits until it serves the name: a call before that would
    // make the bus start a locked one.
    [[nodiscard]] bool restart_secret_service() const {
        const auto started = run_command("printf 'pw\\n' | XDG_DATA_HOME='" + m_keyring_data_home +
                                         "' gnome-keyring-daemon --unlock --components=secrets >/dev/null");
        for (int i = 0; i < 500 && secret_service_owner() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return started.status == 0 && secret_service_owner() > 0;
    }

    test_support::TempTree m_tree;
    test_support::EnvGuard m_env;
    std::string m_keyring_data_home;
    const std::string install_id = "0123456789ab4def8123456789abcdef";
};

TEST_F(SecretServiceGone, TheTokenStoreFallsBackToItsFileAndFindsTheKeyringAgainWhenItReturns) {
    const std::string in_keyring = "keyring-token-1";
    ASSERT_TRUE(store_device_token(install_id, in_keyring));
    ASSERT_EQ(read_device_token(install_id), in_keyring);
    ASSERT_FALSE(fs::exists(token_path()));

    ASSERT_TRUE(stop_secret_service());

    // Reading falls back to the file, which has nothing: not linked, but no failure.
    EXPECT_EQ(read_device_token(install_id), std::nullopt);
    EXPECT_FALSE(local_state_of(Stored{install_id, std::nullopt, std::nullopt, std::nullopt},
                                place_of(find_device_token(install_id)))
                     .linked);
    // Storing falls back to the private file, which reads back.
    const std::string in_file = "file-token-2";
    auto stored = store_device_token(install_id, in_file);
    ASSERT_TRUE(stored) << stored.error().message;
    EXPECT_EQ(test_support::read_file(token_path()), in_file);
    EXPECT_EQ(fs::status(token_path()).permissions(), fs::perms(0600));
    EXPECT_EQ(read_device_token(install_id), in_file);

    // The keyring comes back unlocked: its token was never lost, and it wins
    // over the file again; only a delete removes both.
    if (secret_service_owner() > 0) {
        ASSERT_TRUE(stop_secret_service());
    }
    ASSERT_TRUE(restart_secret_service());
    EXPECT_EQ(read_device_token(install_id), in_keyring);
    EXPECT_EQ(test_support::read_file(token_path()), in_file);
    delete_device_token(install_id);
    EXPECT_EQ(read_device_token(install_id), std::nullopt);
    EXPECT_FALSE(fs::exists(token_path()));
}

}  // namespace
}  // namespace voxtane
