/*
 * Tests the rules of the state file. Some contents load unchanged. Some are replaced by a fresh
 * record with a new install id. An empty id gets a new one while the other members are kept. It
 * also checks the exact JSON layout a save writes, the size cap that load and save share, private
 * modes, the refusal of folders others can write, and the error when no data home is known. Every
 * save goes through save_whole, a StateFile::change that swaps in the whole record. Load cases
 * write into the StorageTest's temporary tree, then compare the inode and the text to tell an
 * untouched file from a rewritten one.
 */
#include "storage/state_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>

#include "storage/data_folder.hpp"
#include "storage/file_io.hpp"
#include "storage_test_fixture.hpp"
#include "support/result_printer.hpp"
#include "support/state_seed.hpp"
#include "support/user_namespace.hpp"

namespace voxtane {
namespace {

using test_support::is_install_id;

// The program's only saver: a change that replaces the whole record.
Result<Stored> save_whole(const Stored& stored) {
    // A new StateFile's change callback assigns the whole record, so a test saves exactly one
    // Stored value. The Result carries whatever change returns, the saved record or its error.
    return StateFile{}.change([&](Stored& changed) { changed = stored; });
}
using test_support::read_file;
namespace fs = std::filesystem;

// Thirty-two lowercase hex digits: the shape the loader accepts as an install id. Cases below
// change it by one digit, by case or by a hyphen to show that everything else is refused.
const std::string sound_id = "0123456789ab4def8123456789abcdef";
const std::string sound_snapshot =
    R"({"cpuName":"Ryzen","ramMb":16384,"storageTotalMb":2147483648,"scannedAt":1700000000000})";
const std::string sound_account = R"({"displayName":"Ann","avatarUrl":"https://a.example/x.png"})";
// A compact one-line file holding all four members. Untouched loads are compared with this text
// byte for byte.
const std::string sound_file = R"({"installId":")" + sound_id + R"(","snapshot":)" + sound_snapshot +
                               R"(,"lastSyncAt":1700000000500,"account":)" + sound_account + "}";

// The members sound_file holds. The install id is left empty because the load test clears the
// loaded id before comparing.
Stored sound_members() {
    Snapshot snapshot;
    snapshot.cpu_name = "Ryzen";
    snapshot.ram_mb = 16384;
    snapshot.storage_total_mb = 2147483648;
    snapshot.scanned_at = 1700000000000;
    return Stored{"", snapshot, 1700000000500, Account{"Ann", "https://a.example/x.png"}};
}

// The sound file with one member's value replaced by `value` (written as JSON).
std::string sound_file_with(const std::string& member, const std::string& value) {
    // The value starts right after the "member": key. The scan counts braces and stops at a comma
    // or a closing brace at depth 0. For "lastSyncAt" the span is 1700000000500, ending at the
    // comma before "account".
    const std::string key = "\"" + member + "\":";
    auto text = sound_file;
    auto start = text.find(key) + key.size();
    std::size_t depth = 0, end = start;
    for (; end < text.size(); ++end) {
        char c = text[end];
        if (c == '{') ++depth;
        // The test is made before the decrement. For "account", the opening brace brings depth to
        // 1, and the account's own closing brace brings it back to 0 without stopping. The
        // object's final brace, met at depth 0, ends the span, so only the account object is
        // replaced.
        if (c == '}' && depth-- == 0) break;
        if (c == ',' && depth == 0) break;
    }
    return text.replace(start, end - start, value);
}

// The text a fresh record is saved as: two-space indent, one member per line, every null written
// out, syncedSnapshot included, and no trailing newline.
std::string fresh_layout(const std::string& id) {
    return "{\n  \"installId\": \"" + id +
           "\",\n  \"snapshot\": null,\n  \"lastSyncAt\": null,\n  \"account\": null,\n  \"syncedSnapshot\": null\n}";
}

class StateFileTest : public test_support::StorageTest {};

enum class Expect {
    returned_untouched,  // the record as stored; the file is neither rewritten nor replaced
    fresh,               // new install id, nothing else kept, written at once
    new_id_kept_members  // new install id, the other three members as they were
};

struct LoadCase {
    const char* name;
    std::optional<std::string> content;  // nothing: no file at all
    Expect expect;
    // Compared with the loaded record once its install id is cleared, so a single value serves
    // both the kept-id and new-id outcomes.
    Stored members;  // the expected members besides the install id
};

TEST_F(StateFileTest, LoadFollowsTheRulesForEveryKindOfFile) {
    const Stored sound = sound_members();
    const Stored empty{};
    // Bad numbers, duplicate keys, wrong types, ids outside 32 lowercase hex digits, trailing
    // text, deep nesting and non-UTF-8 all give a fresh record. An empty install id alone keeps
    // the other members. A malformed syncedSnapshot is dropped while the file stays untouched.
    const LoadCase cases[] = {
        {"first run: no folder, no file", std::nullopt, Expect::fresh, empty},
        {"sound file", sound_file, Expect::returned_untouched, sound},
        {"white space around the object", " \n\t" + sound_file + "\n ", Expect::returned_untouched, sound},
        {"other order, unknown members anywhere",
         R"({"extra":[1,{"a":2}],"account":{"tier":"gold","avatarUrl":"https://a.example/x.png","displayName":"Ann"},)"
         R"("lastSyncAt":1700000000500,"snapshot":)" +
             sound_snapshot + R"(,"installId":")" + sound_id + "\"}",
         Expect::returned_untouched, sound},
        {"only the install id", R"({"installId":")" + sound_id + "\"}", Expect::returned_untouched, empty},
        {"nulls", R"({"installId":")" + sound_id + R"(","snapshot":null,"lastSyncAt":null,"account":null})",
         Expect::returned_untouched, empty},
        {"empty display name, no avatar", sound_file_with("account", R"({"displayName":""})"),
         Expect::returned_untouched, Stored{"", sound.snapshot, sound.last_sync_at, Account{"", std::nullopt}}},
        {"empty install id", sound_file_with("installId", R"("")"), Expect::new_id_kept_members, sound},
        // What the site last accepted is a hint only: a bad one is dropped, never the install id.
        {"syncedSnapshot kept", sound_file_with("account", sound_account + R"(,"syncedSnapshot":)" + sound_snapshot),
         Expect::returned_untouched, Stored{"", sound.snapshot, sound.last_sync_at, sound.account, sound.snapshot}},
        {"syncedSnapshot of the wrong shape",
         sound_file_with("account", sound_account + R"(,"syncedSnapshot":{"ramMb":"lots"})"),
         Expect::returned_untouched, sound},
        {"empty file", "", Expect::fresh, empty},
        {"not UTF-8", "{\"installId\":\"\xff\xfe\"}", Expect::fresh, empty},
        {"lastSyncAt negative", sound_file_with("lastSyncAt", "-5"), Expect::fresh, empty},
        {"lastSyncAt with a fraction", sound_file_with("lastSyncAt", "1.5"), Expect::fresh, empty},
        {"lastSyncAt whole but with a fraction part", sound_file_with("lastSyncAt", "5.0"), Expect::fresh, empty},
        {"lastSyncAt with an exponent", sound_file_with("lastSyncAt", "1e3"), Expect::fresh, empty},
        {"lastSyncAt past 64 bits", sound_file_with("lastSyncAt", "18446744073709551616"), Expect::fresh, empty},
        {"lastSyncAt as text", sound_file_with("lastSyncAt", R"("5")"), Expect::fresh, empty},
        {"account without displayName", sound_file_with("account", R"({"avatarUrl":null})"), Expect::fresh, empty},
        {"account not an object", sound_file_with("account", R"("Ann")"), Expect::fresh, empty},
        {"avatarUrl not text", sound_file_with("account", R"({"displayName":"A","avatarUrl":5})"), Expect::fresh,
         empty},
        {"installId twice", R"({"installId":"a","installId":")" + sound_id + "\"}", Expect::fresh, empty},
        {"displayName twice", sound_file_with("account", R"({"displayName":"A","displayName":"B"})"), Expect::fresh,
         empty},
        {"cpuName twice in the snapshot", sound_file_with("snapshot", R"({"cpuName":"a","cpuName":"b","scannedAt":1})"),
         Expect::fresh, empty},
        {"installId missing", R"({"snapshot":null})", Expect::fresh, empty},
        {"installId not text", R"({"installId":5})", Expect::fresh, empty},
        // The id names the token's file: nothing but the program's own shape is taken.
        {"installId leaving the folder", sound_file_with("installId", R"("x/../../../victim")"), Expect::fresh, empty},
        {"installId in capitals", sound_file_with("installId", R"("0123456789AB4DEF8123456789ABCDEF")"), Expect::fresh,
         empty},
        {"installId one digit short", sound_file_with("installId", R"("0123456789ab4def8123456789abcde")"),
         Expect::fresh, empty},
        {"installId one digit over", sound_file_with("installId", R"("0123456789ab4def8123456789abcdef0")"),
         Expect::fresh, empty},
        {"installId with a hyphen", sound_file_with("installId", R"("01234567-9ab4def8123456789abcdef")"),
         Expect::fresh, empty},
        {"snapshot without scannedAt", sound_file_with("snapshot", R"({"cpuName":"a"})"), Expect::fresh, empty},
        {"snapshot ramMb with a fraction", sound_file_with("snapshot", R"({"ramMb":8192.0,"scannedAt":1})"),
         Expect::fresh, empty},
        {"snapshot not an object", sound_file_with("snapshot", "5"), Expect::fresh, empty},
        {"text after the object", sound_file + "x", Expect::fresh, empty},
        {"two objects", sound_file + sound_file, Expect::fresh, empty},
        {"an unknown member nested 1,000 deep",
         R"({"extra":)" + std::string(1000, '[') + std::string(1000, ']') + "," + sound_file.substr(1), Expect::fresh,
         empty},
        {"an array of the four values", R"([")" + sound_id + R"(",null,null,null])", Expect::fresh, empty},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the whole folder makes each case start from a first run unless content is
        // written.
        fs::remove_all(folder());
        if (c.content) tree.file("data/com.voxtane.pccheck/state.json", *c.content);
        struct stat before {};
        if (c.content) {
            // The inode taken here is compared after the load. A save through a new file would
            // show a different inode even if the text matched.
            ASSERT_EQ(stat(state_path().c_str(), &before), 0);
        }

        auto loaded = test_support::load_state_file();
        ASSERT_TRUE(loaded) << loaded.error().message;
        auto members = *loaded;
        // The install id is cleared so members can be compared apart from the id, which is checked
        // on its own below.
        members.install_id.clear();
        EXPECT_EQ(members, c.members);

        if (c.expect == Expect::returned_untouched) {
            EXPECT_EQ(loaded->install_id, sound_id);
            struct stat after {};
            ASSERT_EQ(stat(state_path().c_str(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the file was replaced";
            EXPECT_EQ(read_file(state_path()), *c.content);
        } else {
            // The new id must have the accepted shape and must differ from the old one.
            EXPECT_TRUE(is_install_id(loaded->install_id)) << loaded->install_id;
            EXPECT_NE(loaded->install_id, sound_id);
            if (c.expect == Expect::fresh) {
                // Only fresh cases check the text. A kept-members rewrite writes those members
                // too, so its text is not the fresh layout.
                EXPECT_EQ(read_file(state_path()), fresh_layout(loaded->install_id));
            }
            // What was written is what the next load finds, without another rewrite.
            auto again = test_support::load_state_file();
            ASSERT_TRUE(again);
            EXPECT_EQ(*again, *loaded);
        }
    }
}

TEST_F(StateFileTest, SaveWritesTheExactLayout) {
    Snapshot snapshot;
    snapshot.os_name = "Debian 12";
    snapshot.cpu_name = "Ryzen 7 \"X\"";
    snapshot.cpu_cores = 8;
    snapshot.cpu_threads = 16;
    snapshot.gpu_vendor = "AMD";
    // A negative count is written as it is. The signed and unsigned 64-bit maxima further down
    // show that neither limit is clipped or turned into a float.
    snapshot.gpu_vram_mb = -1;
    snapshot.ram_mb = 32768;
    snapshot.storage_total_mb = 9223372036854775807;
    snapshot.display_width = 2560;
    snapshot.refresh_hz = 144;
    snapshot.scanned_at = 18446744073709551615u;
    const Stored full{sound_id, snapshot, 1700000000500, Account{"Zoë", std::nullopt}};
    const std::string full_layout =
        "{\n"
        "  \"installId\": \"0123456789ab4def8123456789abcdef\",\n"
        "  \"snapshot\": {\n"
        "    \"osName\": \"Debian 12\",\n"
        "    \"osVersion\": null,\n"
        "    \"cpuName\": \"Ryzen 7 \\\"X\\\"\",\n"
        "    \"cpuCores\": 8,\n"
        "    \"cpuThreads\": 16,\n"
        "    \"gpuName\": null,\n"
        "    \"gpuVendor\": \"AMD\",\n"
        "    \"gpuVramMb\": -1,\n"
        "    \"ramMb\": 32768,\n"
        "    \"storageTotalMb\": 9223372036854775807,\n"
        "    \"storageFreeMb\": null,\n"
        "    \"displayWidth\": 2560,\n"
        "    \"displayHeight\": null,\n"
        "    \"refreshHz\": 144,\n"
        "    \"scannedAt\": 18446744073709551615\n"
        "  },\n"
        "  \"lastSyncAt\": 1700000000500,\n"
        "  \"account\": {\n"
        "    \"displayName\": \"Zoë\",\n"
        "    \"avatarUrl\": null\n"
        "  },\n"
        "  \"syncedSnapshot\": null\n"
        "}";
    const struct {
        const char* name;
        Stored stored;
        std::string layout;
    } cases[] = {
        {"every member", full, full_layout},
        {"only the install id", Stored{sound_id, {}, {}, {}}, fresh_layout(sound_id)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(save_whole(c.stored));
        EXPECT_EQ(read_file(state_path()), c.layout);
        auto loaded = test_support::load_state_file();
        ASSERT_TRUE(loaded);
        // The written layout must also load back equal to the record that was saved.
        EXPECT_EQ(*loaded, c.stored);
    }
}

TEST_F(StateFileTest, SaveDropsMembersItDoesNotKnow) {
    tree.file("data/com.voxtane.pccheck/state.json",
              R"({"installId":")" + sound_id + R"(","extra":1,"account":{"displayName":"A","tier":"gold"}})");
    auto loaded = test_support::load_state_file();
    ASSERT_TRUE(loaded);
    // Unknown members are skipped on load and not kept in Stored. A whole save therefore drops
    // "extra" and the account's "tier" while keeping displayName.
    ASSERT_TRUE(save_whole(*loaded));
    const auto text = read_file(state_path());
    EXPECT_EQ(text.find("extra"), std::string::npos) << text;
    EXPECT_EQ(text.find("tier"), std::string::npos) << text;
    EXPECT_NE(text.find("\"displayName\": \"A\""), std::string::npos) << text;
}

// A record whose file text is `size` bytes: the card name fills what the rest leaves.
Stored record_of_text_size(std::size_t size, char filler = 'a') {
    // The file text is measured with an empty GPU name, then gpu_name is filled with size minus
    // that length, each 'a' taking one byte. If the rest took 400 bytes, a size of
    // max_read_file_bytes gives a name of max_read_file_bytes - 400 bytes. size must be at least
    // the rest, or the unsigned subtraction wraps.
    Stored stored = sound_members();
    stored.install_id = sound_id;
    stored.snapshot->gpu_name = "";
    const std::size_t rest = state_file_text(stored).size();
    stored.snapshot->gpu_name = std::string(size - rest, filler);
    return stored;
}

TEST_F(StateFileTest, SaveRefusesARecordLargerThanALoadReadsBackAndKeepsTheOldFile) {
    Stored control_bytes = sound_members();
    control_bytes.install_id = sound_id;
    // Each one is written as \u0001: six bytes in the file for one in the record.
    control_bytes.snapshot->gpu_name = std::string(3 * 1024 * 1024, '\x01');
    Stored long_name = sound_members();
    long_name.install_id = sound_id;
    // This name is larger than the cap even before any escaping.
    long_name.account->display_name = std::string(17 * 1024 * 1024, 'n');
    const struct {
        const char* name;
        Stored stored;
        bool saved;
    } cases[] = {
        {"exactly as large as a load reads", record_of_text_size(max_read_file_bytes), true},
        {"one byte larger", record_of_text_size(max_read_file_bytes + 1), false},
        {"3 MiB of control bytes, escaped", control_bytes, false},
        {"a 17 MiB display name", long_name, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Stored old{sound_id, {}, 1700000000500, Account{"Ann", std::nullopt}};
        // A small valid file is seeded first, so a refused save can be seen to leave it as the
        // file that is read.
        ASSERT_TRUE(test_support::seed_state_file(old));
        const std::string old_text = read_file(state_path());

        auto saved = save_whole(c.stored);
        EXPECT_EQ(saved.has_value(), c.saved);
        auto loaded = test_support::load_state_file();
        ASSERT_TRUE(loaded);
        if (c.saved) {
            EXPECT_EQ(*loaded, c.stored);
            continue;
        }
        EXPECT_EQ(saved.error().code, ErrorCode::storage);
        EXPECT_EQ(saved.error().message, "The state is too large to be saved (over 16 MiB)");
        // The link and the install id survive: the old file is still the one read.
        EXPECT_EQ(read_file(state_path()), old_text);
        EXPECT_EQ(*loaded, old);
        // A single entry in the folder means the refused save left no temporary file behind.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
    }
}

class UmaskGuard {
public:
    // The old mask is put back in the destructor, so it is restored even when an ASSERT returns
    // from the block early.
    explicit UmaskGuard(mode_t mask) : m_old(umask(mask)) {}
    ~UmaskGuard() { umask(m_old); }

private:
    mode_t m_old;
};

TEST_F(StateFileTest, FolderAndNewFileArePrivateWhateverTheUmaskAndAReplacedFileKeepsItsMode) {
    // 0277 even takes away the owner's write bit. The expected 0700 and 0600 therefore show that
    // the modes are set outright, not left to the umask.
    for (mode_t umask_value : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{0277}}) {
        SCOPED_TRACE("umask " + std::to_string(umask_value));
        fs::remove_all(tree.path("data"));
        {
            UmaskGuard mask(umask_value);
            // Nothing exists yet, so this load creates the data home, the folder and a fresh file.
            ASSERT_TRUE(test_support::load_state_file());
        }
        // Every folder it had to create, the data home included.
        EXPECT_EQ(fs::status(tree.path("data")).permissions(), static_cast<fs::perms>(0700));
        EXPECT_EQ(fs::status(folder()).permissions(), static_cast<fs::perms>(0700));
        EXPECT_EQ(fs::status(state_path()).permissions(), static_cast<fs::perms>(0600));
    }

    // A mode its user gave the file stays through a save.
    fs::permissions(state_path(), static_cast<fs::perms>(0640));
    auto loaded = test_support::load_state_file();
    ASSERT_TRUE(loaded);
    loaded->last_sync_at = 5;
    ASSERT_TRUE(save_whole(*loaded));
    EXPECT_EQ(fs::status(state_path()).permissions(), static_cast<fs::perms>(0640));

    // No temporary file is left beside it.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder())) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"state.json"});
}

TEST_F(StateFileTest, AnythingButASmallRegularFileIsUnreadableAndNeverBlocksTheLoad) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> arrange;
        bool fresh;  // else the sound file is loaded as it stands
    } cases[] = {
        {"FIFO", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, true},
        {"link to an endless device", [](const fs::path& path) { fs::create_symlink("/dev/zero", path); }, true},
        {"sound file grown past the size cap",
         [](const fs::path& path) {
             // This is sound_file plus a full cap of spaces, so it is sound_file.size() bytes over
             // the cap. The next case pads to exactly the cap and still loads, so the limit
             // includes its last byte.
             std::ofstream(path, std::ios::binary) << sound_file << std::string(max_read_file_bytes, ' ');
         },
         true},
        {"sound file at the size cap",
         [](const fs::path& path) {
             std::ofstream(path, std::ios::binary)
                 << sound_file << std::string(max_read_file_bytes - sound_file.size(), ' ');
         },
         false},
        {"link to a sound regular file",
         [this](const fs::path& path) { fs::create_symlink(tree.file("elsewhere/state.json", sound_file), path); },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder());
        fs::create_directories(folder());
        c.arrange(state_path());

        // The load runs on another thread with a 10-second limit, so a blocked open is reported as
        // a failure instead of hanging the run.
        auto load = std::async(std::launch::async, test_support::load_state_file);
        if (load.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
            ADD_FAILURE() << "the load blocked";
            // Let the blocked open go on: a writer appears and leaves at once.
            ::close(::open(state_path().c_str(), O_WRONLY | O_NONBLOCK));
        }
        auto loaded = load.get();
        ASSERT_TRUE(loaded) << loaded.error().message;
        if (c.fresh) {
            EXPECT_TRUE(is_install_id(loaded->install_id)) << loaded->install_id;
            EXPECT_NE(loaded->install_id, sound_id);
            EXPECT_EQ(loaded->snapshot, std::nullopt);
            // The new state took the place of what was there.
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(state_path())));
            EXPECT_EQ(read_file(state_path()), fresh_layout(loaded->install_id));
        } else {
            auto expected = sound_members();
            expected.install_id = sound_id;
            EXPECT_EQ(*loaded, expected);
        }
    }
}

TEST_F(StateFileTest, AFolderOthersCanWriteIsNeitherReadNorWritten) {
    const CommandError refused{ErrorCode::storage, "Data folder can be changed by other users"};
    // Group write, others write, both, and world write with the sticky bit are each refused, with
    // the same error from both load and change.
    for (auto mode : {fs::perms(0770), fs::perms(0703), fs::perms(0777), fs::perms(01777)}) {
        SCOPED_TRACE(::testing::PrintToString(static_cast<int>(mode)));
        fs::remove_all(folder());
        tree.file("data/com.voxtane.pccheck/state.json", sound_file);
        fs::permissions(folder(), mode);

        auto loaded = test_support::load_state_file();
        auto changed = StateFile{}.change([](Stored& stored) { stored.last_sync_at = 1; });

        // The mode is restored before any ASSERT, since an ASSERT returns early and would
        // otherwise leave the folder open.
        fs::permissions(folder(), fs::perms(0700));
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), refused);
        ASSERT_FALSE(changed);
        EXPECT_EQ(changed.error(), refused);
        // The refused change wrote nothing: the text is unchanged and the folder holds only the
        // one file.
        EXPECT_EQ(read_file(state_path()), sound_file);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder()), fs::directory_iterator()), 1);
    }
}

TEST_F(StateFileTest, FailuresToPlaceTheFileCarryTheSystemsText) {
    const struct {
        const char* name;
        void (*arrange)(test_support::TempTree&);
        // The expected message is the C library's text for the failing call, passed through
        // unchanged, as the two cases below show.
        std::string message;
    } cases[] = {
        {"data home is a regular file", [](test_support::TempTree& t) { t.file("data", "not a folder"); },
         "Not a directory"},
        {"state.json is a folder",
         [](test_support::TempTree& t) { fs::create_directories(t.path("data/com.voxtane.pccheck/state.json")); },
         "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(tree.path("data"));
        c.arrange(tree);
        const CommandError expected{ErrorCode::storage, c.message};
        auto loaded = test_support::load_state_file();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error(), expected);
        auto saved = save_whole(Stored{sound_id, {}, {}, {}});
        ASSERT_FALSE(saved);
        EXPECT_EQ(saved.error(), expected);
    }
}

// As root, or as a user the password database knows, some home is always
// found; a process running as a user id without an entry has none. Root
// becomes one; any other user becomes one inside a user namespace of its own.
void become_a_user_without_a_home() {
    // Returns at once for a non-root user that has no password-database entry. Otherwise it counts
    // up from a high uid until getpwuid finds none. Root switches to that uid with setuid, and any
    // other user maps to it in a new user namespace. A failure exits with 2 or 3, so EXPECT_EXIT
    // sees a code other than 0.
    if (geteuid() != 0 && !getpwuid(getuid())) return;
    uid_t nobody_known = 4000000;
    while (getpwuid(nobody_known)) ++nobody_known;
    if (geteuid() == 0) {
        if (setuid(nobody_known) != 0) _exit(2);
    } else if (auto why = test_support::enter_user_namespace(nobody_known, nobody_known)) {
        std::fprintf(stderr, "%s\n", why->c_str());
        _exit(3);
    }
}

TEST(StateFilePath, IsUnknownWhenNoDataHomeCanBeFound) {
    // The test is skipped only when the user is neither root nor without an entry, and no user
    // namespace can be had.
    if (geteuid() != 0 && getpwuid(getuid())) {
        if (auto why = test_support::why_no_user_namespace())
            GTEST_SKIP() << "needs root, a user without a password-database entry, or a user namespace: " << *why;
    }
    // A fork, not a new run of the program: the child must not start a bus of its own.
    GTEST_FLAG_SET(death_test_style, "fast");
    const struct {
        const char* name;
        std::optional<std::string> home, data_home;
    } cases[] = {
        {"HOME unset", std::nullopt, std::nullopt},
        {"HOME empty, data home relative", "", "relative/share"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This runs in a forked child because setuid and the namespace cannot be undone. The child
        // exits 0 only if the path, the load and the save all fail. The stderr pattern then
        // requires the storage code and "unknown path" from each of the three.
        EXPECT_EXIT(
            {
                become_a_user_without_a_home();
                c.home ? setenv("HOME", c.home->c_str(), 1) : unsetenv("HOME");
                c.data_home ? setenv("XDG_DATA_HOME", c.data_home->c_str(), 1) : unsetenv("XDG_DATA_HOME");
                auto path = state_file_path();
                auto loaded = test_support::load_state_file();
                auto saved = save_whole(Stored{sound_id, {}, {}, {}});
                if (path || loaded || saved) _exit(1);
                std::fprintf(stderr, "%s: %s / %s / %s\n", std::string(to_string(path.error().code)).c_str(),
                             path.error().message.c_str(), loaded.error().message.c_str(),
                             saved.error().message.c_str());
                _exit(0);
            },
            ::testing::ExitedWithCode(0), "storage: unknown path / unknown path / unknown path");
    }
}

// A relative, empty or unset XDG_DATA_HOME each falls back to HOME/.local/share. Only an absolute
// one is used, and the app folder is joined onto either.
TEST(AppDataFolder, JoinsTheDataHomeWithTheApplicationId) {
    const struct {
        const char* name;
        std::optional<std::string> home, data_home;
        std::string expected;
    } cases[] = {
        {"absolute data home", "/home/ann", "/data/share", "/data/share/com.voxtane.pccheck"},
        {"relative data home", "/home/ann", "share", "/home/ann/.local/share/com.voxtane.pccheck"},
        {"empty data home", "/home/ann", "", "/home/ann/.local/share/com.voxtane.pccheck"},
        {"no data home", "/home/ann", std::nullopt, "/home/ann/.local/share/com.voxtane.pccheck"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new EnvGuard each round restores both variables when the round ends, so the cases
        // don't leak into each other.
        test_support::EnvGuard env;
        c.home ? env.set("HOME", *c.home) : env.unset("HOME");
        c.data_home ? env.set("XDG_DATA_HOME", *c.data_home) : env.unset("XDG_DATA_HOME");
        EXPECT_EQ(app_data_folder(), fs::path(c.expected));
    }
}

}  // namespace
}  // namespace voxtane
