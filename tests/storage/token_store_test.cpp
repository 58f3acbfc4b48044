// The token store on a desktop without a Secret Service: every call falls
// back to the file in the token folder.

#include "storage/token_store.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>

#include "storage/file_io.hpp"
#include "storage/secret_service.hpp"
#include "storage/state_file.hpp"
#include "storage_test_fixture.hpp"

namespace voxtane {
namespace {

using test_support::read_file;
namespace fs = std::filesystem;

// Index 12 is '4' and index 16 is '8', so this id passes is_install_id, and every test shares it.
const std::string install_id = "0123456789ab4def8123456789abcdef";

class TokenStoreTest : public test_support::StorageTest {
protected:
    // Builds the path from the fixture's data folder by hand, so tests can check it against what
    // token_file_path computes.
    [[nodiscard]] fs::path token_path() const { return folder() / ("device-token-" + install_id); }
    // Defaults to owner-only 0600, so a file a test plants looks like one the store would write
    // unless a test passes another mode.
    fs::path write_token_file(std::string_view content, fs::perms mode = static_cast<fs::perms>(0600)) {
        return tree.file("data/com.voxtane.pccheck/device-token-" + install_id, content, mode);
    }
};

TEST_F(TokenStoreTest, TheBusAnswersThatNoSecretServiceExists) {
    // Asks the session bus directly, outside the store, to show what every store and read call
    // below meets first.
    auto answer = SecretEntry(std::string(token_service_name), install_id).secret();
    ASSERT_FALSE(answer);
    // The bus name appears in the message, so a failure shows which service was missing.
    EXPECT_NE(answer.error().message.find("org.freedesktop.secrets"), std::string::npos) << answer.error().message;
    // Not a keyring that failed to answer: there is none, and the file is the place.
    EXPECT_EQ(answer.error().trouble, SecretTrouble::no_service);
}

TEST_F(TokenStoreTest, StoreWritesAPrivateFileThatReadsBack) {
    // With the umask cleared, a file created with looser bits would keep them, so the 0600 check
    // proves the store sets the mode itself. The old mask is restored right after, so later tests
    // are not affected.
    const mode_t old_mask = umask(0);
    auto stored = store_device_token(install_id, "tok-1 ");
    umask(old_mask);
    ASSERT_TRUE(stored) << stored.error().message;

    EXPECT_EQ(token_file_path(install_id), token_path());
    // The stored bytes keep the trailing space; only reading trims it, as the next check shows.
    EXPECT_EQ(read_file(token_path()), "tok-1 ");
    EXPECT_EQ(fs::status(token_path()).permissions(), static_cast<fs::perms>(0600));
    EXPECT_EQ(read_device_token(install_id), "tok-1");
}

// Trimming works only at the ends, so white space inside a token makes it no token at all, and so
// do invalid UTF-8 and going one byte past max_device_token_bytes.
TEST_F(TokenStoreTest, ReadTrimsTheFileAndTakesWhiteSpaceAsNoToken) {
    const struct {
        const char* name;
        std::optional<std::string> content;
        std::optional<std::string> expected;
    } cases[] = {
        {"token only", "abc", "abc"},
        {"trailing line break", "abc\n", "abc"},
        {"spaces and tabs around", " \t abc-def \r\n", "abc-def"},
        {"a line break inside: no bearer token", "tok\r\nX-Injected: 1\n", std::nullopt},
        {"a space inside: no bearer token", "abc def", std::nullopt},
        {"Unicode white space around", "\u00a0\u2003abc\u3000", "abc"},
        {"spaces and line breaks only", "  \n \n", std::nullopt},
        {"empty", "", std::nullopt},
        {"not UTF-8", "ab\xff", std::nullopt},
        {"the longest token", std::string(max_device_token_bytes, 't') + "\n",
         std::string(max_device_token_bytes, 't')},
        {"longer than a token may be", std::string(max_device_token_bytes + 1, 't'), std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    // Removing the file first stops one case's file from reaching the next, and it leaves the "no
    // file" case with nothing at the path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(token_path());
        if (c.content) write_token_file(*c.content);
        EXPECT_EQ(read_device_token(install_id), c.expected);
    }
}

// Valid tokens use letters, digits and -._~+/ and may end in '=' padding. A lone or inner '=' is
// rejected, and the padding counts toward the byte limit.
TEST(DeviceToken, IsValidOnlyWithTheCharactersOfABearerToken) {
    const struct {
        std::string token;
        bool valid;
    } cases[] = {
        {"tok-Zq81-secret", true},
        {"AZaz09-._~+/", true},
        {"dG9rZW4=", true},
        {"dG9r==", true},
        {"", false},
        {"==", false},
        {"ab=cd", false},
        {"tok\r\nX-Injected: 1", false},
        {"tok\nX", false},
        {std::string("tok\0en", 6), false},
        {"tok en", false},
        {"tok\ten", false},
        {"tok,en", false},
        {"t\u00f6k", false},
        {std::string(max_device_token_bytes, 'a'), true},
        {std::string(max_device_token_bytes - 1, 'a') + "=", true},
        {std::string(max_device_token_bytes + 1, 'a'), false},
    };
    for (const auto& c : cases) {
        // PrintToString escapes control characters and the embedded NUL, so the failing case can
        // be read in the trace.
        SCOPED_TRACE(::testing::PrintToString(c.token));
        EXPECT_EQ(is_valid_device_token(c.token), c.valid);
    }
}

// Each kind of path must give no token, and the read must not block or read without end.
TEST_F(TokenStoreTest, ReadFindsNoTokenInAnythingButASmallRegularFileNamedDirectly) {
    const auto someone_elses = tree.file("elsewhere/notes", "my-private-notes");
    const struct {
        const char* name;
        std::function<void(const fs::path&)> arrange;
    } cases[] = {
        {"link to another file of the user's", [&](const fs::path& path) { fs::create_symlink(someone_elses, path); }},
        {"link to an endless device", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }},
        {"FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
        {"token grown past the size cap",
         [](const fs::path& path) {
             // After trimming, "tok" would be a valid token, but the file holds 3 +
             // max_read_file_bytes bytes. The read must refuse it by size instead of trimming it.
             std::ofstream(path, std::ios::binary) << "tok" << std::string(max_read_file_bytes, '\n');
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(token_path());
        c.arrange(token_path());

        // Running the read on its own thread with a 10-second wait turns a read stuck opening the
        // FIFO into a failure instead of a hung suite.
        auto read = std::async(std::launch::async, [] { return read_device_token(install_id); });
        if (read.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the read blocked";
            // Let the blocked open go on: a writer appears and leaves at once.
            ::close(::open(token_path().c_str(), O_WRONLY | O_NONBLOCK));
        }
        // get() waits for the read to finish; after a timeout, the writer opened just above lets
        // the blocked open return.
        EXPECT_EQ(read.get(), std::nullopt);
        // The lookup that feeds local state must agree with read: none of these paths may make the
        // device count as linked.
        EXPECT_FALSE(local_state_of(Stored{install_id, std::nullopt, std::nullopt, std::nullopt},
                                    place_of(find_device_token(install_id)))
                         .linked);
    }
}

// The error names the data folder, and every case uses the same message.
TEST_F(TokenStoreTest, AFolderOthersCanChangeHoldsNoTokenFileAndTakesNone) {
    const struct {
        const char* name;
        fs::perms mode;
        std::optional<uid_t> owner;  // another user's folder; needs root to arrange
    } cases[] = {
        {"group may write", static_cast<fs::perms>(0770), std::nullopt},
        {"others may write", static_cast<fs::perms>(0703), std::nullopt},
        {"everyone may write", static_cast<fs::perms>(0777), std::nullopt},
        {"sticky, others may write", static_cast<fs::perms>(01777), std::nullopt},
        {"another user's", static_cast<fs::perms>(0700), uid_t{4242}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case resets the folder to owner-only and to our own user, so the token file can be
        // planted before the mode is loosened.
        fs::permissions(folder(), static_cast<fs::perms>(0700));
        ASSERT_EQ(chown(folder().c_str(), geteuid(), getegid()), 0);
        write_token_file("someone-elses-token");
        fs::permissions(folder(), c.mode);
        // Without root, chown fails and the case is skipped instead of failing.
        if (c.owner && chown(folder().c_str(), *c.owner, getegid()) != 0) {
            // Only root can give a folder away.
            continue;
        }

        EXPECT_EQ(read_device_token(install_id), std::nullopt);
        auto stored = store_device_token(install_id, "my-token");
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error(), (CommandError{ErrorCode::storage, "Data folder can be changed by other users"}));
        // Refusing to store also leaves the existing file's content as it was.
        EXPECT_EQ(read_file(token_path()), "someone-elses-token");
        // Nor is anything deleted there: the file of that name may be anyone's.
        delete_device_token(install_id);
        EXPECT_EQ(read_file(token_path()), "someone-elses-token");
    }
    // Restores owner-only mode and our ownership, which the last case may have changed.
    fs::permissions(folder(), static_cast<fs::perms>(0700));
    ASSERT_EQ(chown(folder().c_str(), geteuid(), getegid()), 0);
}

TEST_F(TokenStoreTest, StoreRefusesATokenLongerThanATokenMayBeAndKeepsTheOldOne) {
    ASSERT_TRUE(store_device_token(install_id, "old-token"));
    // One byte past the limit and 17 MiB (17825792 bytes) both fail with the same message.
    for (std::size_t size : {max_device_token_bytes + 1, std::size_t{17} * 1024 * 1024}) {
        SCOPED_TRACE(size);
        auto stored = store_device_token(install_id, std::string(size, 't'));
        ASSERT_FALSE(stored);
        EXPECT_EQ(stored.error(), (CommandError{ErrorCode::storage, "The token is longer than 4096 bytes"}));
        // A refused store keeps the previous token readable.
        EXPECT_EQ(read_device_token(install_id), "old-token");
    }
}

TEST_F(TokenStoreTest, StoreMakesAnExistingReadableFilePrivateAndReplacesItsContent) {
    // The old content is longer than "new", so the exact read below also shows the file was
    // truncated and not just overwritten at the front.
    write_token_file("an older and longer token\n", static_cast<fs::perms>(0644));
    ASSERT_TRUE(store_device_token(install_id, "new"));
    EXPECT_EQ(read_file(token_path()), "new");
    EXPECT_EQ(fs::status(token_path()).permissions(), static_cast<fs::perms>(0600));
}

TEST_F(TokenStoreTest, StoreNeverWritesThroughASymbolicLink) {
    auto elsewhere = tree.file("elsewhere/readable", "untouched", static_cast<fs::perms>(0644));
    fs::create_directories(folder());
    // The token path is made a link to a readable file elsewhere, so writing through it would leak
    // the token.
    fs::create_symlink(elsewhere, token_path());

    auto stored = store_device_token(install_id, "secret-token");
    ASSERT_FALSE(stored);
    // This is the system's text for ELOOP, which opening a final symbolic link without following
    // it reports.
    EXPECT_EQ(stored.error(), (CommandError{ErrorCode::storage, "Too many levels of symbolic links"}));
    EXPECT_EQ(read_file(elsewhere), "untouched");
    EXPECT_EQ(fs::status(elsewhere).permissions(), static_cast<fs::perms>(0644));
}

TEST_F(TokenStoreTest, FailuresToWriteTheFileCarryTheSystemsText) {
    // A directory at the token path makes opening the file fail, and the error's message is the
    // system's own text for that case.
    fs::create_directories(token_path());
    auto stored = store_device_token(install_id, "tok");
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), (CommandError{ErrorCode::storage, "Is a directory"}));
}

TEST_F(TokenStoreTest, WithoutATokenFolderStoreFailsAndReadAndDeleteFindNothing) {
    // With no token folder set, no path is computed, and store, read and delete each have nothing
    // to work on.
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
    // A second delete, with nothing left to delete, must pass quietly.
    delete_device_token(install_id);
    EXPECT_EQ(read_device_token(install_id), std::nullopt);
}

// The account may be there or not; only a valid token file sets linked and a token place.
TEST_F(TokenStoreTest, LinkedFollowsTheTokenAloneNotTheAccount) {
    const struct {
        const char* name;
        std::optional<Account> account;
        std::optional<std::string> token_file;
        bool linked;
        std::optional<TokenPlace> place;
    } cases[] = {
        {"token without account", std::nullopt, "tok", true, TokenPlace::file},
        {"account without token", Account{"Ann", std::nullopt}, std::nullopt, false, std::nullopt},
        {"account with a white-space file", Account{"Ann", std::nullopt}, " \n", false, std::nullopt},
        {"account and token", Account{"Ann", "https://a.example/a.png"}, "tok", true, TokenPlace::file},
        {"a file token no header can carry", std::nullopt, "to k", false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(token_path());
        if (c.token_file) write_token_file(*c.token_file);
        // 42 is the last sync time in Stored and must come through unchanged as last_sync_at.
        auto state =
            local_state_of(Stored{install_id, std::nullopt, 42, c.account}, place_of(find_device_token(install_id)));
        EXPECT_EQ(state.linked, c.linked);
        EXPECT_EQ(state.token_place, c.place);
        // In JSON, tokenLocation is "file" when a place was found and null otherwise.
        EXPECT_EQ(to_json(state)["tokenLocation"], c.place ? Json("file") : Json(nullptr));
        EXPECT_EQ(state.account, c.account);
        EXPECT_EQ(state.last_sync_at, 42u);
    }
}

}  // namespace
}  // namespace voxtane
