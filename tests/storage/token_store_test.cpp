// The token store on a desktop without a Secret Service: every call falls
// back to the file in the token folder.

#include "storage/token_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "storage/secret_service.hpp"
#include "storage/state_file.hpp"
#include "storage_test_fixture.hpp"

namespace voxtane {
namespace {

using test_support::read_file;
namespace fs = std::filesystem;

const std::string install_id = "0123456789ab4def8123456789abcdef";

class TokenStoreTest : public test_support::StorageTest {
protected:
    [[nodiscard]] fs::path token_path() const { return folder() / ("device-token-" + install_id); }
    fs::path write_token_file(std::string_view content, fs::perms mode = static_cast<fs::perms>(0600)) {
        return tree.file("data/com.voxtane.pccheck/device-token-" + install_id, content, mode);
    }
};

TEST_F(TokenStoreTest, TheBusAnswersThatNoSecretServiceExists) {
    auto answer = SecretEntry(std::string(token_service_name), install_id).secret();
    ASSERT_FALSE(answer);
    EXPECT_NE(answer.error().find("org.freedesktop.secrets"), std::string::npos) << answer.error();
}

TEST_F(TokenStoreTest, StoreWritesAPrivateFileThatReadsBack) {
    const mode_t old_mask = umask(0);
    auto stored = store_device_token(install_id, "tok-1 ");
    umask(old_mask);
    ASSERT_TRUE(stored) << stored.error().message;

    EXPECT_EQ(token_file_path(install_id), token_path());
    EXPECT_EQ(read_file(token_path()), "tok-1 ");
    EXPECT_EQ(fs::status(token_path()).permissions(), static_cast<fs::perms>(0600));
    EXPECT_EQ(read_device_token(install_id), "tok-1");
}

TEST_F(TokenStoreTest, ReadTrimsTheFileAndTakesWhiteSpaceAsNoToken) {
    const struct {
        const char* name;
        std::optional<std::string> content;
        std::optional<std::string> expected;
    } cases[] = {
        {"token only", "abc", "abc"},
        {"trailing line break", "abc\n", "abc"},
        {"spaces and tabs around", " \t abc def \r\n", "abc def"},
        {"Unicode white space around", "\u00a0\u2003abc\u3000", "abc"},
        {"spaces and line breaks only", "  \n \n", std::nullopt},
        {"empty", "", std::nullopt},
        {"not UTF-8", "ab\xff", std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(token_path());
        if (c.content) write_token_file(*c.content);
        EXPECT_EQ(read_device_token(install_id), c.expected);
    }
}

TEST_F(TokenStoreTest, StoreMakesAnExistingReadableFilePrivateAndReplacesItsContent) {
    write_token_file("an older and longer token\n", static_cast<fs::perms>(0644));
    ASSERT_TRUE(store_device_token(install_id, "new"));
    EXPECT_EQ(read_file(token_path()), "new");
    EXPECT_EQ(fs::status(token_path()).permissions(), static_cast<fs::perms>(0600));
}

TEST_F(TokenStoreTest, StoreNeverWritesThroughASymbolicLink) {
    auto elsewhere = tree.file("elsewhere/readable", "untouched", static_cast<fs::perms>(0644));
    fs::create_directories(folder());
    fs::create_symlink(elsewhere, token_path());

    auto stored = store_device_token(install_id, "secret-token");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), (CommandError{ErrorCode::storage, "Too many levels of symbolic links"}));
    EXPECT_EQ(read_file(elsewhere), "untouched");
    EXPECT_EQ(fs::status(elsewhere).permissions(), static_cast<fs::perms>(0644));
}

TEST_F(TokenStoreTest, FailuresToWriteTheFileCarryTheSystemsText) {
    fs::create_directories(token_path());
    auto stored = store_device_token(install_id, "tok");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), (CommandError{ErrorCode::storage, "Is a directory"}));
}

TEST_F(TokenStoreTest, WithoutATokenFolderStoreFailsAndReadAndDeleteFindNothing) {
    set_token_folder(std::nullopt);
    EXPECT_EQ(token_file_path(install_id), std::nullopt);
    auto stored = store_device_token(install_id, "tok");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), (CommandError{ErrorCode::storage, "No data folder"}));
    EXPECT_EQ(read_device_token(install_id), std::nullopt);
    delete_device_token(install_id);
    EXPECT_FALSE(fs::exists(token_path()));
}

TEST_F(TokenStoreTest, DeleteRemovesTheFileAndIsQuietWhenNothingIsThere) {
    write_token_file("tok");
    delete_device_token(install_id);
    EXPECT_FALSE(fs::exists(token_path()));
    delete_device_token(install_id);
    EXPECT_EQ(read_device_token(install_id), std::nullopt);
}

TEST_F(TokenStoreTest, LinkedFollowsTheTokenAloneNotTheAccount) {
    const struct {
        const char* name;
        std::optional<Account> account;
        std::optional<std::string> token_file;
        bool linked;
    } cases[] = {
        {"token without account", std::nullopt, "tok", true},
        {"account without token", Account{"Ann", std::nullopt}, std::nullopt, false},
        {"account with a white-space file", Account{"Ann", std::nullopt}, " \n", false},
        {"account and token", Account{"Ann", "https://a.example/a.png"}, "tok", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(token_path());
        if (c.token_file) write_token_file(*c.token_file);
        auto state = local_state_of(Stored{install_id, std::nullopt, 42, c.account});
        EXPECT_EQ(state.linked, c.linked);
        EXPECT_EQ(state.account, c.account);
        EXPECT_EQ(state.last_sync_at, 42u);
    }
}

}  // namespace
}  // namespace voxtane
