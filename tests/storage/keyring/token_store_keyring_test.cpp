// The token store against a real Secret Service: run only through
// scripts/with-keyring.sh, which gives this program a private bus and an
// unlocked keyring of its own.

#include <gtest/gtest.h>
#include <sys/random.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <vector>

#include "storage/data_folder.hpp"
#include "storage/state_file.hpp"
#include "storage/token_store.hpp"
#include "support/env_guard.hpp"
#include "support/processes.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::run_command;

// Reads 16 bytes from getrandom and writes each one as two lowercase hex digits, high nibble
// first, giving 32 characters; a byte 0x4f becomes "4f". It throws rather than return a short id
// when fewer bytes come back. gtest builds one fixture per test, so every test gets its own
// keyring item under its own username attribute.
std::string fresh_install_id() {
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) throw std::runtime_error("getrandom failed");
    std::string id;
    for (unsigned char byte : bytes) {
        static constexpr char hex[] = "0123456789abcdef";
        id += hex[byte >> 4];
        id += hex[byte & 0xf];
    }
    return id;
}

class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* inside = std::getenv("VOXTANE_TEST_KEYRING");
        // The check comes before anything touches the bus, so a plain run fails at once instead of
        // writing into whatever keyring the session offers.
        ASSERT_TRUE(inside && std::string(inside) == "1")
            << "run through scripts/with-keyring.sh; it keeps the tests away from your own keyring";
        // The data home is moved into the temporary tree before init_token_folder runs, so any
        // file fallback lands inside the tree.
        env.set("XDG_DATA_HOME", tree.path("data").string());
        init_token_folder();
    }
    // Passes std::nullopt to set_token_folder, undoing what SetUp's init_token_folder set, so no
    // test inherits another's folder.
    void TearDown() override { set_token_folder(std::nullopt); }

    [[nodiscard]] fs::path token_path() const {
        return tree.path("data/com.voxtane.pccheck/device-token-" + install_id);
    }
    // Queries the item by its attributes, as any other client would. stderr is dropped, so text
    // holds only the secret or the search listing.
    [[nodiscard]] test_support::CommandOutput secret_tool(const std::string& verb) const {
        return run_command("secret-tool " + verb + " service voxtane-pc-check username " + install_id + " 2>/dev/null");
    }

    test_support::TempTree tree;
    test_support::EnvGuard env;
    const std::string install_id = fresh_install_id();
};

TEST_F(KeyringTest, StoredTokenReadsBackExactlyAndOtherClientsSeeTheItem) {
    // Mixes +, /, ~, . and =, so the round trip shows these characters reach the keyring and come
    // back unchanged.
    const std::string token = "tok-Zq81+/~._==";
    ASSERT_TRUE(store_device_token(install_id, token));
    EXPECT_EQ(read_device_token(install_id), token);
    EXPECT_FALSE(fs::exists(token_path())) << "the file is only for when the secret store fails";

    auto looked_up = secret_tool("lookup");
    EXPECT_EQ(looked_up.status, 0);
    EXPECT_EQ(looked_up.text, token);
    auto found = secret_tool("search");
    EXPECT_NE(found.text.find("label = Voxtane PC Check device token"), std::string::npos) << found.text;

    // A second store under the same id replaces the item: both this program and secret-tool read
    // back the new value.
    auto replaced = store_device_token(install_id, "second");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(read_device_token(install_id), "second");
    EXPECT_EQ(secret_tool("lookup").text, "second");
}

TEST_F(KeyringTest, ASecretNoBearerHeaderCanCarryIsKeptAsItIsButIsNoToken) {
    // Not trimmed into a token of its own either.
    const std::string secret = "  tok-en\t\n";
    ASSERT_TRUE(store_device_token(install_id, secret));
    EXPECT_EQ(secret_tool("lookup").text, secret);
    // The stored value is in the keyring byte for byte, yet the read yields no token, and
    // local_state_of then reports the PC as not linked.
    EXPECT_EQ(read_device_token(install_id), std::nullopt);
    EXPECT_FALSE(local_state_of(Stored{install_id, std::nullopt, std::nullopt, std::nullopt},
                                place_of(find_device_token(install_id)))
                     .linked);
}

TEST_F(KeyringTest, AnItemStoredByAnotherClientIsFound) {
    // The label differs from the one this program writes, but the lookup goes by the service and
    // username attributes, so the item still counts as this install's token in the keyring.
    ASSERT_EQ(run_command("printf 'from-secret-tool' | secret-tool store --label=other service voxtane-pc-check "
                          "username " +
                          install_id)
                  .status,
              0);
    EXPECT_EQ(read_device_token(install_id), "from-secret-tool");
    auto state = local_state_of(Stored{install_id, std::nullopt, std::nullopt, std::nullopt},
                                place_of(find_device_token(install_id)));
    EXPECT_TRUE(state.linked);
    EXPECT_EQ(state.token_place, TokenPlace::keyring);
}

TEST_F(KeyringTest, TheSecretStoreWinsOverTheFileAndLeavesItAlone) {
    tree.file("data/com.voxtane.pccheck/device-token-" + install_id, "file-token");
    EXPECT_EQ(read_device_token(install_id), "file-token");
    // With only the file present, the token is reported from the file.
    EXPECT_EQ(find_device_token(install_id)->place, TokenPlace::file);
    ASSERT_TRUE(store_device_token(install_id, "store-token"));
    EXPECT_EQ(read_device_token(install_id), "store-token");
    EXPECT_EQ(find_device_token(install_id)->place, TokenPlace::keyring);
    // Once a keyring store succeeds, the keyring item is read in preference to the file. The file
    // still holds its old text, so a store neither removes nor overwrites the fallback.
    EXPECT_EQ(read_file(token_path()), "file-token");
}

TEST_F(KeyringTest, DeleteRemovesTheItemAndTheFile) {
    tree.file("data/com.voxtane.pccheck/device-token-" + install_id, "file-token");
    ASSERT_TRUE(store_device_token(install_id, "store-token"));
    // A single delete clears both the keyring item and the fallback file.
    delete_device_token(install_id);
    EXPECT_EQ(read_device_token(install_id), std::nullopt);
    EXPECT_FALSE(fs::exists(token_path()));
    EXPECT_NE(secret_tool("lookup").status, 0);
    // A second delete, with nothing left to remove, must leave reads returning no token.
    delete_device_token(install_id);
    EXPECT_EQ(read_device_token(install_id), std::nullopt);
}

TEST_F(KeyringTest, TokensOfOtherInstallIdsStaySeparate) {
    const std::string other_id = fresh_install_id();
    ASSERT_TRUE(store_device_token(install_id, "mine"));
    EXPECT_EQ(read_device_token(other_id), std::nullopt);
    // Deleting under another id must leave this id's item alone, since items are matched on the
    // username attribute.
    delete_device_token(other_id);
    EXPECT_EQ(read_device_token(install_id), "mine");
}

// Last in this file: it leaves the session's keyring locked.
TEST_F(KeyringTest, ALockedKeyringWhosePromptGoesUnansweredIsUnreadableNotEmpty) {
    ASSERT_TRUE(store_device_token(install_id, "locked-token"));
    // The keyring's password dialog cannot open without a display, so the
    // prompt ends unanswered at once instead of waiting for a person.
    ASSERT_EQ(run_command("dbus-send --session --type=method_call --dest=org.freedesktop.DBus "
                          "/org/freedesktop/DBus org.freedesktop.DBus.UpdateActivationEnvironment "
                          "dict:string:string:DISPLAY,,WAYLAND_DISPLAY,")
                  .status,
              0);
    // --print-reply makes dbus-send wait for the Lock reply, so the collection is locked before
    // the reads below start.
    ASSERT_EQ(run_command("dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
                          "org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login "
                          ">/dev/null")
                  .status,
              0);

    // A read that may not wait may find the prompt shown ("asking") or already
    // ended; the next read waits for its end. Neither reads as "no token".
    const struct {
        PromptPolicy policy;
        std::vector<KeyringAnswer> allowed;
    } reads[] = {
        {PromptPolicy::report, {KeyringAnswer::asking, KeyringAnswer::unreadable}},
        {PromptPolicy::wait, {KeyringAnswer::unreadable}},
    };
    for (const auto& each : reads) {
        // Each read runs on its own thread, so a read that never ends shows up as a 40-second
        // timeout instead of stalling the whole run.
        auto read = std::async(std::launch::async, [&] { return search_device_token(install_id, each.policy); });
        ASSERT_EQ(read.wait_for(std::chrono::seconds(40)), std::future_status::ready) << "the read did not end";
        const auto search = read.get();
        EXPECT_FALSE(search.found);
        // The answer must be one of the ones allowed for the policy: report may see asking or
        // unreadable, while wait sees only unreadable.
        EXPECT_NE(std::find(each.allowed.begin(), each.allowed.end(), search.keyring), each.allowed.end());
        const Json page = to_json(local_state_of(Stored{install_id, std::nullopt, std::nullopt, std::nullopt}, search));
        EXPECT_EQ(page["linked"], false);
        EXPECT_NE(page["keyring"], nullptr) << "a locked keyring must not read as an unlinked PC";
    }
    // The token is still there for when the keyring is unlocked.
    EXPECT_FALSE(fs::exists(token_path()));
}

}  // namespace
}  // namespace voxtane
