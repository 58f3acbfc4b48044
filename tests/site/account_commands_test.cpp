/*
 * Tests the account commands (refresh_account, sync_profile, sync_profile_if_changed, unlink and
 * forget_link) against the fake site on loopback. The fixture's prepare saves a state with a
 * snapshot, an account and a past sync, sets up a stored, missing or raw token, points
 * VOXTANE_SITE_URL at the fake site and primes the endpoint to fail where the situation asks.
 * After each command, expect_stored checks the state file and the token store. A table test runs
 * command and situation pairs and checks the error or LocalState answer, what was kept, and how
 * many requests reached the site. Other tests cover account parsing and length limits, the sync
 * body and time, sending only a changed snapshot, and an install id that tries to leave the data
 * folder.
 */
#include "site/account_commands.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "site/site_answers.hpp"
#include "site_fixture.hpp"
#include "storage/token_store.hpp"
#include "support/result_printer.hpp"

namespace voxtane {
namespace {

using test_support::sample_snapshot;
using test_support::test_install_id;
using test_support::test_token;

// Seeded by prepare, so a test can tell a kept account and sync time from cleared or replaced
// ones.
const Account old_account{"Old Name", "https://site/old.png"};
constexpr std::uint64_t old_sync = 111;

// linked primes nothing. no_snapshot also stores no token, because the token branch below skips
// it. network, revoked and other_error keep a stored token and make the site fail.
enum class Situation { linked, no_token, unusable_token, no_snapshot, network, revoked, other_error };
// unchanged means the account, last sync and token presence are as before; forgotten means all
// three are cleared, along with synced_snapshot.
enum class After { unchanged, forgotten };

// m_site, m_env, m_app, m_tree, save_state, stored_now and point_site_at_nothing come from
// test_support::SiteTest.
class AccountCommands : public test_support::SiteTest {
protected:
    // A linked PC with a snapshot, an account and a past sync, unless the situation removes one.
    void prepare(Situation situation, const std::string& endpoint) {
        const bool with_snapshot = situation != Situation::no_snapshot;
        // The snapshot is dropped only for no_snapshot; the account and old_sync are always saved.
        save_state(with_snapshot ? std::optional(sample_snapshot()) : std::nullopt, old_sync, old_account);
        // prepare runs once per case in a loop, so a token left by the previous case is removed
        // first.
        delete_device_token(test_install_id);
        // The raw write skips store_device_token, so the file holds a value with CR LF that the
        // store itself would not produce.
        if (situation == Situation::unusable_token) {
            // Left by some earlier program: sent as it is, it would add a header of its own.
            std::ofstream(token_file_path(test_install_id).value(), std::ios::binary) << "tok\r\nX-Injected: 1";
        } else if (situation != Situation::no_token && situation != Situation::no_snapshot) {
            // A fatal assertion here leaves only prepare, not the calling test.
            ASSERT_TRUE(store_device_token(test_install_id, test_token).has_value());
        }
        m_env.set("VOXTANE_SITE_URL", m_site.origin());
        // The other situations keep whatever answer the endpoint already has; the table loop
        // resets it to 200 "{}" after each case.
        switch (situation) {
            case Situation::network: point_site_at_nothing(); break;
            // The 401 answer is what the commands treat as revocation: refresh and unlink still
            // succeed, sync fails with ErrorCode::revoked.
            case Situation::revoked: m_site.answer(endpoint, 401, R"({"error":{"message":"token revoked"}})"); break;
            case Situation::other_error: m_site.answer(endpoint, 500, R"({"error":{"message":"boom"}})"); break;
            default: break;
        }
    }

    // had_token is the token presence seen before the command ran; the snapshot is checked to
    // survive in both outcomes.
    void expect_stored(After after, bool had_snapshot, bool had_token) {
        Stored stored = stored_now();
        EXPECT_EQ(stored.install_id, test_install_id);
        EXPECT_EQ(stored.snapshot.has_value(), had_snapshot);
        if (after == After::unchanged) {
            EXPECT_EQ(stored.account, old_account);
            EXPECT_EQ(stored.last_sync_at, old_sync);
            EXPECT_EQ(read_device_token(test_install_id).has_value(), had_token);
        } else {
            EXPECT_EQ(stored.account, std::nullopt);
            EXPECT_EQ(stored.last_sync_at, std::nullopt);
            // A later link starts with the site knowing nothing of this PC.
            EXPECT_EQ(stored.synced_snapshot, std::nullopt);
            EXPECT_EQ(read_device_token(test_install_id), std::nullopt);
        }
    }
};

TEST_F(AccountCommands, EachCommandMeetsEachFailureAsItsOwnRulesSay) {
    using Command = std::function<Result<Json>(AppState&)>;
    // Wrapping the three free functions in one std::function type lets them share the table's
    // command field.
    const Command refresh = refresh_account, sync = sync_profile, end_link = unlink;
    // The expected message joins the status, its reason phrase and the site's own message: 500
    // with "boom" gives "HTTP 500 Internal Server Error: boom".
    const CommandError other{ErrorCode::server, "HTTP 500 Internal Server Error: boom"};
    // Only sync fails on revocation; the refresh and unlink cases for revoked expect a LocalState
    // answer with linked false.
    const CommandError revoked{ErrorCode::revoked, "Device token revoked"};
    struct {
        const char* name;
        Command command;
        std::string endpoint;
        Situation situation;
        // An error the command must fail with; none means it answers LocalState.
        std::optional<CommandError> error;
        // Checked twice: against the answer's "linked" member and against read_device_token after
        // the command.
        bool linked_after;
        After after;
        // Whether exactly one request reached the endpoint, since offline cases and missing tokens
        // must not reach the site.
        bool request_sent;
    } cases[] = {
        {"refresh, no token", refresh, "/desktop/me", Situation::no_token, {}, false, After::unchanged, false},
        {"refresh, unusable token",
         refresh,
         "/desktop/me",
         Situation::unusable_token,
         {},
         false,
         After::unchanged,
         false},
        {"refresh, offline", refresh, "/desktop/me", Situation::network, {}, true, After::unchanged, false},
        {"refresh, revoked", refresh, "/desktop/me", Situation::revoked, {}, false, After::forgotten, true},
        {"refresh, other error", refresh, "/desktop/me", Situation::other_error, other, true, After::unchanged, true},
        {"sync, no snapshot nor token", sync, "/desktop/pc-profile", Situation::no_snapshot,
         CommandError{ErrorCode::no_scan, "Scan first"}, false, After::unchanged, false},
        {"sync, no token", sync, "/desktop/pc-profile", Situation::no_token,
         CommandError{ErrorCode::not_linked, "Link first"}, false, After::unchanged, false},
        {"sync, unusable token", sync, "/desktop/pc-profile", Situation::unusable_token,
         CommandError{ErrorCode::not_linked, "Link first"}, false, After::unchanged, false},
        {"sync, offline", sync, "/desktop/pc-profile", Situation::network, CommandError{ErrorCode::network, ""}, true,
         After::unchanged, false},
        {"sync, revoked", sync, "/desktop/pc-profile", Situation::revoked, revoked, false, After::forgotten, true},
        {"sync, other error", sync, "/desktop/pc-profile", Situation::other_error, other, true, After::unchanged, true},
        {"unlink, no token", end_link, "/desktop/token", Situation::no_token, {}, false, After::forgotten, false},
        {"unlink, unusable token",
         end_link,
         "/desktop/token",
         Situation::unusable_token,
         {},
         false,
         After::forgotten,
         false},
        {"unlink, offline", end_link, "/desktop/token", Situation::network, CommandError{ErrorCode::network, ""}, true,
         After::unchanged, false},
        {"unlink, revoked", end_link, "/desktop/token", Situation::revoked, {}, false, After::forgotten, true},
        {"unlink, other error", end_link, "/desktop/token", Situation::other_error, other, true, After::unchanged,
         true},
    };
    // The cases run in order against one fixture, so the site, the state file and the token store
    // carry over and prepare resets them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(c.situation, c.endpoint);
        // The fake site keeps every request from earlier cases, so only the difference made by
        // this command is compared.
        const std::size_t requests_before = m_site.requests(c.endpoint).size();
        // Read after prepare, because the unusable token and missing-token cases differ in what
        // the store reports.
        const bool had_token = read_device_token(test_install_id).has_value();

        auto answer = c.command(m_app);

        if (c.error) {
            // On an unexpected success, the JSON is printed to show what the command answered
            // instead.
            ASSERT_FALSE(answer.has_value()) << answer->dump();
            EXPECT_EQ(answer.error().code, c.error->code);
            // The transport's own wording is not ours to fix.
            if (c.error->code != ErrorCode::network)
                EXPECT_EQ(answer.error().message, c.error->message);
            else
                EXPECT_NE(answer.error().message.find("127.0.0.1"), std::string::npos) << answer.error().message;
        } else {
            ASSERT_TRUE(answer.has_value()) << answer.error().message;
            // The answer must be built from what was stored after the command, so a stale or
            // in-memory state would not match.
            EXPECT_EQ(*answer, to_json(local_state_of(stored_now(), search_device_token(test_install_id))));
            EXPECT_EQ((*answer)["linked"], c.linked_after);
        }
        // The snapshot is expected to survive every case except no_snapshot, where none was saved.
        expect_stored(c.after, c.situation != Situation::no_snapshot, had_token);
        EXPECT_EQ(read_device_token(test_install_id).has_value(), c.linked_after);
        // Both sizes are std::size_t and requests only grow, so the difference is 0 or 1 here.
        EXPECT_EQ(m_site.requests(c.endpoint).size() - requests_before, c.request_sent ? 1u : 0u);
        // Without this reset, a 401 or 500 primed for this case would answer the next case that
        // primes nothing.
        m_site.answer(c.endpoint, 200, "{}");
    }
}

// The site's members are taken only when they have the expected type; null, a number or an empty
// body give an empty name and no picture rather than an error.
TEST_F(AccountCommands, RefreshKeepsWhatTheSiteSaysOfTheAccount) {
    struct {
        const char* name;
        std::string answer;
        Account expected;
    } cases[] = {
        {"name and picture", R"({"displayName":"Sam","avatarUrl":"https://x/a.png"})", {"Sam", "https://x/a.png"}},
        {"no picture", R"({"displayName":"Sam"})", {"Sam", std::nullopt}},
        {"members of other types", R"({"displayName":null,"avatarUrl":5})", {"", std::nullopt}},
        {"empty answer", "", {"", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The linked situation primes no endpoint, so the empty endpoint is never used.
        prepare(Situation::linked, "");
        m_site.answer("/desktop/me", 200, c.answer);

        auto answer = refresh_account(m_app);
        ASSERT_TRUE(answer.has_value()) << answer.error().message;
        Stored stored = stored_now();
        EXPECT_EQ(stored.account, c.expected);
        // A refresh changes the account only, never the time of the last sync.
        EXPECT_EQ(stored.last_sync_at, old_sync);
        EXPECT_EQ(*answer, to_json(local_state_of(stored, search_device_token(stored.install_id))));
        EXPECT_EQ((*answer)["linked"], true);
        // The fixture stores tokens in a file, so the answer reports "file" as the token location.
        EXPECT_EQ((*answer)["tokenLocation"], "file");
    }
    // Requests pile up over the four cases; the last one stands for them all.
    auto sent = m_site.requests("/desktop/me");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().method, "GET");
    EXPECT_EQ(sent.back().authorization, std::string("Bearer ") + test_token);
    EXPECT_EQ(sent.back().body, "");
}

TEST_F(AccountCommands, RefreshRefusesAnAccountLongerThanTheProgramKeepsAndKeepsTheSavedOne) {
    // One character over the limit; the expected messages quote 256 for names and 512 for picture
    // addresses.
    const std::string too_long_name(max_display_name_chars + 1, 'n');
    const std::string too_long_address = "https://x/" + std::string(max_avatar_url_chars, 'a');
    struct {
        const char* name;
        std::string answer;
        std::string message;
    } cases[] = {
        {"display name", R"({"displayName":")" + too_long_name + R"("})",
         "The site sent a display name longer than 256 characters"},
        {"picture address", R"({"displayName":"Sam","avatarUrl":")" + too_long_address + R"("})",
         "The site sent a picture address longer than 512 characters"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prepare(Situation::linked, "");
        const Stored before = stored_now();
        m_site.answer("/desktop/me", 200, c.answer);

        // A field over its limit fails the whole refresh with a server error instead of truncating
        // it.
        EXPECT_EQ(refresh_account(m_app), Result<Json>(fail(ErrorCode::server, c.message)));
        // Nothing is written on refusal: the whole stored state, account included, equals what was
        // there before.
        EXPECT_EQ(stored_now(), before);
        // The refusal does not touch the token, so the PC stays linked.
        EXPECT_TRUE(local_state_of(stored_now(), search_device_token(test_install_id)).linked);
    }
}

TEST_F(AccountCommands, SyncSendsTheSnapshotWithTheInstallIdAndKeepsTheTimeOfTheAnswer) {
    prepare(Situation::linked, "");
    m_site.answer("/desktop/pc-profile", 200, R"({"gpuRecognized":true,"cpuRecognized":"yes"})");

    // Milliseconds since the epoch, taken before the call, bound the time the command must store.
    const auto before = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    auto answer = sync_profile(m_app);
    ASSERT_TRUE(answer.has_value()) << answer.error().message;

    Stored stored = stored_now();
    ASSERT_TRUE(stored.last_sync_at.has_value());
    EXPECT_GE(*stored.last_sync_at, before);
    // "cpuRecognized":"yes" is not a boolean and comes back as false; the dumps are compared as
    // text.
    EXPECT_EQ(answer->dump(),
              (Json{{"lastSyncAt", *stored.last_sync_at}, {"gpuRecognized", true}, {"cpuRecognized", false}}).dump());
    // A sync keeps the saved account as it was.
    EXPECT_EQ(stored.account, old_account);

    auto sent = m_site.requests("/desktop/pc-profile");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "PUT");
    EXPECT_EQ(sent[0].authorization, std::string("Bearer ") + test_token);
    // The body is the stored snapshot's JSON with the install id added as deviceFingerprint.
    Json expected_body = to_json(sample_snapshot());
    expected_body["deviceFingerprint"] = test_install_id;
    EXPECT_EQ(sent[0].body, expected_body.dump());
}

// The state holds old_sync but no synced_snapshot, so the first call has nothing to compare with
// and sends.
TEST_F(AccountCommands, SendIfChangedSendsOnlyWhatTheSiteDoesNotHoldYet) {
    prepare(Situation::linked, "");
    m_site.answer("/desktop/pc-profile", 200, R"({"gpuRecognized":true,"cpuRecognized":true})");
    const auto sends = [&] { return m_site.requests("/desktop/pc-profile").size(); };

    // The state file holds a sync from long ago and nothing of what it sent.
    auto first = sync_profile_if_changed(m_app);
    ASSERT_TRUE(first.has_value()) << first.error().message;
    EXPECT_EQ(first->at("sent"), true);
    EXPECT_EQ(sends(), 1u);
    // The snapshot that was sent is kept, and later calls are compared with it.
    EXPECT_EQ(stored_now().synced_snapshot, sample_snapshot());

    auto again = sync_profile_if_changed(m_app);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    // An unchanged snapshot is not sent; the answer repeats the time of the last real send.
    EXPECT_EQ(*again, (Json{{"sent", false}, {"lastSyncAt", first->at("lastSyncAt")}}));
    EXPECT_EQ(sends(), 1u) << "an unchanged PC sent again";

    // A new graphics card, found by a scan since.
    ASSERT_TRUE(m_app.state_file.change([](Stored& changed) { changed.snapshot->gpu_name = "GeForce RTX 4070"; }));
    // Changing one field of the stored snapshot is enough to make it differ from synced_snapshot.
    auto changed = sync_profile_if_changed(m_app);
    ASSERT_TRUE(changed.has_value()) << changed.error().message;
    EXPECT_EQ(changed->at("sent"), true);
    ASSERT_EQ(sends(), 2u);
    // The second request carries the changed snapshot, not the one sent before.
    EXPECT_EQ(Json::parse(m_site.requests("/desktop/pc-profile")[1].body).at("gpuName"), "GeForce RTX 4070");
    EXPECT_EQ(stored_now().synced_snapshot->gpu_name, "GeForce RTX 4070");
}

// A failed send records neither the snapshot nor a new time, so the next call compares against
// nothing and sends again.
TEST_F(AccountCommands, ASendThatFailsLeavesTheSiteToBeToldAgain) {
    prepare(Situation::network, "");
    ASSERT_FALSE(sync_profile_if_changed(m_app).has_value());
    EXPECT_EQ(stored_now().synced_snapshot, std::nullopt);
    EXPECT_EQ(stored_now().last_sync_at, old_sync);
}

TEST_F(AccountCommands, UnlinkEndsTheLinkAtTheSiteThenHere) {
    prepare(Situation::linked, "");
    // A 204 with no body is taken as success for the DELETE.
    m_site.answer("/desktop/token", 204, "");

    auto answer = unlink(m_app);
    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    // tokenLocation is null once the token is gone, while tokenHome still names the file store;
    // the snapshot is kept.
    EXPECT_EQ(*answer, (Json{{"snapshot", to_json(sample_snapshot())},
                             {"lastSyncAt", nullptr},
                             {"account", nullptr},
                             {"linked", false},
                             {"tokenLocation", nullptr},
                             {"tokenHome", "file"},
                             {"keyring", nullptr}}));
    // The link is forgotten here only after the site's 204, and the token is gone with it.
    expect_stored(After::forgotten, true, false);

    auto sent = m_site.requests("/desktop/token");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "DELETE");
    EXPECT_EQ(sent[0].authorization, std::string("Bearer ") + test_token);
}

TEST_F(AccountCommands, ForgettingTheLinkRemovesTheTokenEvenWhenTheStateCannotBeSaved) {
    prepare(Situation::linked, "");
    // A folder where state.json should be: it can be neither read nor replaced, whoever runs the test.
    const auto state_file = m_tree.path("data/com.voxtane.pccheck/state.json");
    // The file saved by prepare is removed so a directory can take its path.
    std::filesystem::remove(state_file);
    // Writing a file inside the path creates state.json as a directory.
    m_tree.file("data/com.voxtane.pccheck/state.json/keep", "");

    // forget_link reports the storage error yet still deletes the token, so a failed state write
    // cannot keep the link alive.
    auto forgotten = forget_link(m_app, test_install_id);
    ASSERT_FALSE(forgotten.has_value());
    EXPECT_EQ(forgotten.error().code, ErrorCode::storage);
    EXPECT_EQ(read_device_token(test_install_id), std::nullopt);
}

}  // namespace
}  // namespace voxtane

namespace voxtane {
namespace {

// A state file planted by someone else, whose install id walks out of the data
// folder to a file of the user's: no command may reach that file, and the
// token of the real link stays where it is until the site has revoked it.
TEST_F(AccountCommands, AnInstallIdThatIsNoIdReachesNoFile) {
    namespace fs = std::filesystem;
    const fs::path folder = m_tree.path("data/com.voxtane.pccheck");
    // With the token file prefix, this id would give folder/device-token-x/../../victim, which
    // resolves to data/victim.
    const std::string traversal = "x/../../victim";
    const struct {
        const char* name;
        fs::perms folder_mode;
        // Either unlink answers a fresh install's state, or it fails with this error and leaves
        // the planted file as it is.
        std::optional<ErrorCode> error;  // none: unlink answers the state of a fresh install
    } cases[] = {
        {"private data folder", fs::perms(0700), std::nullopt},
        {"data folder everyone may write", fs::perms(0777), ErrorCode::storage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(folder);
        // Restored before writing, since the previous case may have left the folder open to
        // everyone.
        fs::permissions(folder, fs::perms(0700));
        // The real link, made under the sound id.
        save_state(sample_snapshot(), old_sync, old_account);
        ASSERT_TRUE(store_device_token(test_install_id, test_token).has_value());
        const fs::path victim = m_tree.file("data/victim", "the user's own file");
        // Makes device-token-x exist, so the traversal path above would resolve on disk if it were
        // ever built.
        fs::create_directories(folder / ("device-token-" + std::string("x")));
        // Overwrites the state just saved, leaving an install id with path separators and nothing
        // else.
        m_tree.file("data/com.voxtane.pccheck/state.json", R"({"installId":")" + traversal + R"("})");
        // The mode is set last, so only unlink sees the folder as the case says.
        fs::permissions(folder, c.folder_mode);

        auto answer = unlink(m_app);

        // Restored before any checks, so reading the files and the next case work whatever mode
        // was tested.
        fs::permissions(folder, fs::perms(0700));
        EXPECT_EQ(test_support::read_file(victim), "the user's own file");
        // In a folder everyone may write, the planted state is not replaced: unlink fails with a
        // storage error.
        if (c.error) {
            ASSERT_FALSE(answer.has_value());
            EXPECT_EQ(answer.error().code, *c.error);
            EXPECT_EQ(test_support::read_file(folder / "state.json"), R"({"installId":")" + traversal + R"("})");
        } else {
            // In a private folder, the planted state is taken as damaged and replaced by a fresh
            // one.
            ASSERT_TRUE(answer.has_value()) << answer.error().message;
            EXPECT_EQ((*answer)["linked"], false);
            // Taken as damaged: a fresh state under an id of the program's own.
            const Stored stored = stored_now();
            // A fresh id is 32 characters and differs from the one the planted file displaced.
            EXPECT_EQ(stored.install_id.size(), 32u);
            EXPECT_NE(stored.install_id, test_install_id);
            EXPECT_EQ(stored.snapshot, std::nullopt);
        }
        // Never revoked at the site, so never forgotten here.
        EXPECT_EQ(read_device_token(test_install_id), std::optional<std::string>(test_token));
        // No DELETE reached the site, because no usable token was found under the planted id.
        EXPECT_TRUE(m_site.requests("/desktop/token").empty());
        // The token store refuses to build a path from this id at all.
        EXPECT_EQ(token_file_path(traversal), std::nullopt);
        // Removed so the next case starts without the directory made above.
        fs::remove_all(folder / "device-token-x");
    }
}

}  // namespace
}  // namespace voxtane
