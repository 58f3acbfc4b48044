/*
 * Tests get_local_pc_profile through the real command table and a Dispatcher whose posters count
 * their work and run it at once. call also checks that the command went through exactly one task
 * and one GUI post. The first test walks the state through three stages: fresh, linked with a
 * stored device token, and with its state file deleted. It pins the exact JSON text of each
 * answer, member order included. The second test blocks the data folder and expects the storage
 * error.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/commands.hpp"
#include "storage/state_file.hpp"
#include "storage/storage_test_fixture.hpp"
#include "storage/token_store.hpp"
#include "support/state_seed.hpp"

namespace voxtane {
namespace {

class GetLocalPcProfileTest : public test_support::StorageTest {
protected:
    // The command talks to the keyring, which may take seconds or wait for its
    // password: it must run as a task, never on the GUI thread, and answer
    // through the GUI poster. Here the task and the post run where they are made.
    Answer call() {
        CommandContext context{m_state, [](const std::string&) { return std::optional<std::string>(); }, m_blocking};
        int tasks = 0;
        int posts = 0;
        Dispatcher dispatcher(
            command_table(), context, [&](std::function<void()> task) { ++tasks, task(); },
            [&](std::function<void()> work) { ++posts, work(); });
        std::optional<Answer> answer;
        EXPECT_EQ(dispatcher.dispatch("get_local_pc_profile", Json::object(), [&](Answer a) { answer = a; }),
                  Taken::yes);
        EXPECT_EQ(tasks, 1) << "answered on the calling (GUI) thread";
        EXPECT_EQ(posts, 1);
        // A plain throw is used because gtest's fatal ASSERT macros cannot be used in a function
        // that returns a value.
        if (!answer) throw std::runtime_error("no answer");
        return *answer;
    }

private:
    AppState m_state;
    BlockingWorker m_blocking;
};

TEST_F(GetLocalPcProfileTest, AnswersTheLocalStateWithItsMembersInOrder) {
    // With nothing stored, every member is null and linked is false. The call still leaves a state
    // file behind, which the next step loads and edits.
    auto first = call();
    ASSERT_EQ(first.kind, Answer::Kind::value);
    EXPECT_EQ(
        first.payload.dump(),
        R"({"snapshot":null,"lastSyncAt":null,"account":null,"linked":false,"tokenLocation":null,"tokenHome":"file",)"
        R"("keyring":null})");

    auto stored = test_support::load_state_file();
    ASSERT_TRUE(stored);
    stored->snapshot = Snapshot{};
    stored->snapshot->cpu_cores = 4;
    stored->snapshot->scanned_at = 7;
    stored->account = Account{"Ann", std::nullopt};
    ASSERT_TRUE(test_support::seed_state_file(*stored));
    // The token is filed under the state's install id, which makes the next answer linked, with
    // tokenLocation "file".
    ASSERT_TRUE(store_device_token(stored->install_id, "tok"));

    auto linked = call();
    ASSERT_EQ(linked.kind, Answer::Kind::value);
    EXPECT_EQ(
        linked.payload.dump(),
        R"({"snapshot":{"osName":null,"osVersion":null,"cpuName":null,"cpuCores":4,"cpuThreads":null,)"
        R"("gpuName":null,"gpuVendor":null,"gpuVramMb":null,"ramMb":null,"storageTotalMb":null,)"
        R"("storageFreeMb":null,"displayWidth":null,"displayHeight":null,"refreshHz":null,"scannedAt":7},)"
        R"("lastSyncAt":null,"account":{"displayName":"Ann","avatarUrl":null},"linked":true,"tokenLocation":"file",)"
        R"("tokenHome":"file","keyring":null})");

    // A lost state file means a new install id, under which no token is filed.
    std::filesystem::remove(state_path());
    // The answer matches the fresh one: the token filed under the old install id is not found.
    auto relinked = call();
    ASSERT_EQ(relinked.kind, Answer::Kind::value);
    EXPECT_EQ(
        relinked.payload.dump(),
        R"({"snapshot":null,"lastSyncAt":null,"account":null,"linked":false,"tokenLocation":null,"tokenHome":"file",)"
        R"("keyring":null})");
}

// Replacing the data folder with a regular file means the state file cannot be placed. The
// expected message is the system's error text.
TEST_F(GetLocalPcProfileTest, AnswersTheStorageErrorWhenTheFileCannotBePlaced) {
    std::filesystem::remove_all(tree.path("data"));
    tree.file("data", "not a folder");
    auto answer = call();
    ASSERT_EQ(answer.kind, Answer::Kind::command_error);
    EXPECT_EQ(answer.payload.dump(), R"({"code":"storage","message":"Not a directory"})");
}

}  // namespace
}  // namespace voxtane
