// The token store against a Secret Service that does not answer as it should:
// the tests' own stand-in (tests/secret_service/), on this program's private
// bus, that never answers, answers late, or wants its keyring unlocked
// through a prompt. Whatever it does, every read ends, and a keyring that
// could not be read never reads as "not linked".

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "storage/secret_service.hpp"
#include "storage/state_file.hpp"
#include "storage/token_store.hpp"
#include "storage_test_fixture.hpp"

extern char** environ;

namespace voxtane {
namespace {

using namespace std::chrono_literals;

const std::string install_id = "0123456789ab4def8123456789abcdef";

// Far longer than any bounded call may take; a read still running then hangs.
constexpr auto hang = std::chrono::seconds(40);

class StandInService {
public:
    explicit StandInService(const std::vector<std::string>& arguments) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<std::string> all{VOXTANE_TEST_SECRET_SERVICE};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& argument : all) argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) m_pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = out[0];
    }
    ~StandInService() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out >= 0) close(m_out);
    }

    // The next line it prints, or "" when none comes within ten seconds.
    std::string next_line() {
        std::string line;
        char c = 0;
        pollfd ready{m_out, POLLIN, 0};
        while (poll(&ready, 1, 10000) == 1 && read(m_out, &c, 1) == 1) {
            if (c == '\n') return line;
            line += c;
        }
        return "";
    }
    void signal(int number) const { kill(m_pid, number); }

private:
    pid_t m_pid = 0;
    int m_out = -1;
};

class SecretServiceStandInTest : public test_support::StorageTest {
protected:
    // A GLib critical (such as a task completed with no error) ends the test.
    void SetUp() override { g_log_set_always_fatal(static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL)); }
};

std::future<TokenSearch> search_later(PromptPolicy policy) {
    return std::async(std::launch::async, [policy] { return search_device_token(install_id, policy); });
}

TEST_F(SecretServiceStandInTest, AServiceThatDoesNotAnswerInTimeLeavesTheLinkUnknownNotUnlinked) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        KeyringAnswer expected;
    } cases[] = {
        {"never answers", {"silent"}, KeyringAnswer::unreadable},
        {"answers after the limit", {"slow", "8000"}, KeyringAnswer::unreadable},
        {"answers slowly, within the limit", {"slow", "300"}, KeyringAnswer::answered},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StandInService service(c.arguments);
        ASSERT_EQ(service.next_line(), "ready");
        for (auto policy : {PromptPolicy::report, PromptPolicy::wait}) {
            auto read = search_later(policy);
            ASSERT_EQ(read.wait_for(hang), std::future_status::ready) << "the read did not end";
            const auto search = read.get();
            EXPECT_FALSE(search.found);
            EXPECT_EQ(search.keyring, c.expected);
            const Json page =
                to_json(local_state_of(Stored{install_id, std::nullopt, std::nullopt, std::nullopt}, search));
            EXPECT_EQ(page["linked"], false);
            EXPECT_EQ(page["keyring"], c.expected == KeyringAnswer::unreadable ? Json("unreadable") : Json(nullptr));
            // The keyring is there, so a token would go there.
            EXPECT_EQ(page["tokenHome"], "keyring");
        }
    }
}

TEST_F(SecretServiceStandInTest, AKeyringThatAsksForItsPasswordIsWaitedForWithoutADeadline) {
    StandInService service({"prompt"});
    ASSERT_EQ(service.next_line(), "ready");

    // A read that may not wait says at once that the keyring is asking.
    auto first = search_later(PromptPolicy::report);
    ASSERT_EQ(first.wait_for(hang), std::future_status::ready);
    EXPECT_EQ(first.get().keyring, KeyringAnswer::asking);
    EXPECT_EQ(service.next_line(), "prompt shown");

    // Each later read waits for the prompt, past every call's time limit,
    // until the user answers it: dismissed, the keyring could not be read;
    // tried again, it asks again, and once unlocked its answer counts.
    const struct {
        const char* answer;
        PromptPolicy policy;
        bool asks_again;
        int signal;
        const char* printed;
        KeyringAnswer expected;
    } answers[] = {
        {"dismissed", PromptPolicy::report, false, SIGUSR1, "prompt dismissed", KeyringAnswer::unreadable},
        {"unlocked", PromptPolicy::wait, true, SIGUSR2, "prompt unlocked", KeyringAnswer::answered},
    };
    for (const auto& c : answers) {
        SCOPED_TRACE(c.answer);
        auto read = search_later(c.policy);
        if (c.asks_again) {
            EXPECT_EQ(service.next_line(), "prompt shown");
        }
        EXPECT_EQ(read.wait_for(secret_service_time_limit + 3s), std::future_status::timeout);
        service.signal(c.signal);
        EXPECT_EQ(service.next_line(), c.printed);
        ASSERT_EQ(read.wait_for(hang), std::future_status::ready);
        const auto search = read.get();
        EXPECT_FALSE(search.found);
        EXPECT_EQ(search.keyring, c.expected);
        EXPECT_EQ(
            to_json(local_state_of(Stored{install_id, std::nullopt, std::nullopt, std::nullopt}, search))["keyring"],
            c.expected == KeyringAnswer::unreadable ? Json("unreadable") : Json(nullptr));
    }
}

TEST_F(SecretServiceStandInTest, StoringPastAServiceThatNeverAnswersFallsBackToTheFile) {
    StandInService service({"silent"});
    ASSERT_EQ(service.next_line(), "ready");
    auto stored = std::async(std::launch::async, [] { return store_device_token(install_id, "tok-1"); });
    ASSERT_EQ(stored.wait_for(hang), std::future_status::ready) << "the store did not end";
    const auto result = stored.get();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(test_support::read_file(folder() / ("device-token-" + install_id)), "tok-1");
}

// In a sandbox libsecret keeps the token in a keyring file of its own, locked by
// a key that the Secret portal hands out. A request the portal never answers
// (libsecret before 0.21 misses an answer that comes too soon) neither holds
// the caller for good nor loses the token: the call is asked once more, which
// asks the portal again.
TEST_F(SecretServiceStandInTest, InASandboxAPortalRequestLeftUnansweredIsAskedAgain) {
    // libsecret's own test for a sandbox, besides Flatpak's info file.
    env.set("SNAP_NAME", "voxtane-test");
    const struct {
        const char* name;
        const char* unanswered;
        bool stored_in_keyring;
    } cases[] = {
        // In this order: once it has a key, libsecret asks the portal no more.
        {"no request is answered", "1000", false},
        {"the first request goes unanswered", "1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(folder() / ("device-token-" + install_id));
        StandInService portal({"portal", c.unanswered});
        ASSERT_EQ(portal.next_line(), "ready");
        auto stored = std::async(std::launch::async, [] { return store_device_token(install_id, "tok-Sandboxed~1"); });
        ASSERT_EQ(stored.wait_for(hang), std::future_status::ready) << "the store did not end";
        const auto result = stored.get();
        ASSERT_TRUE(result) << result.error().message;
        EXPECT_EQ(portal.next_line(), "request 1");
        EXPECT_EQ(portal.next_line(), "request 2");
        EXPECT_EQ(std::filesystem::exists(tree.path("data/keyrings/default.keyring")), c.stored_in_keyring);
        EXPECT_EQ(std::filesystem::exists(folder() / ("device-token-" + install_id)), !c.stored_in_keyring);
        if (!c.stored_in_keyring) continue;

        // The key is libsecret's now; the read needs no portal.
        auto read = search_later(PromptPolicy::report);
        ASSERT_EQ(read.wait_for(hang), std::future_status::ready);
        const auto search = read.get();
        ASSERT_TRUE(search.found);
        EXPECT_EQ(search.found->token, "tok-Sandboxed~1");
        EXPECT_EQ(search.found->place, TokenPlace::keyring);
    }
}

}  // namespace
}  // namespace voxtane
