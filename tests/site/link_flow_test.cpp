/*
 * Exercises the device-link flow against the fixture's canned site. start_link asks for codes and
 * opens the verification address, poll_link asks whether the link was approved, and cancel_link
 * forgets it. Each step reads or writes one pending link held in m_app, which the tests set and
 * inspect through pending() and set_pending(). They then check what was sent to the site, what the
 * opener received, and what the token store and state file kept. Case tables run in loops under
 * SCOPED_TRACE, and each case resets the site answer and the pending link.
 */
#include "site/link_flow.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "site/site_answers.hpp"
#include "site/site_links.hpp"
#include "site_fixture.hpp"
#include "storage/data_folder.hpp"
#include "storage/token_store.hpp"
#include "support/result_printer.hpp"

namespace voxtane {

// Found by argument-dependent lookup from std::optional's comparison.
inline bool operator==(const PendingLink& a, const PendingLink& b) {
    // Compares the device code and the verification address, which is what the pending-link
    // expectations below check.
    return a.device_code == b.device_code && a.verification_url == b.verification_url;
}

namespace {

namespace fs = std::filesystem;
using test_support::sample_snapshot;
using test_support::test_install_id;

// The host name as this machine reports it, read here apart from the code under test.
std::string host_name() {
    // The buffer starts zeroed and gethostname gets one byte less than its size, so the last byte
    // stays a terminator even if the name is cut short. A failed call or an empty name gives "PC".
    std::array<char, 256> buffer{};
    if (::gethostname(buffer.data(), buffer.size() - 1) != 0 || buffer[0] == '\0') return "PC";
    return buffer.data();
}

class LinkFlow : public test_support::SiteTest {
protected:
    // Copies the pending link out of the value that m_app.link.with hands to the lambda.
    std::optional<PendingLink> pending() {
        return m_app.link.with([](auto& link) { return link; });
    }
    // Replaces the pending link, with nullopt when a case must start with no link.
    void set_pending(std::optional<PendingLink> link) {
        m_app.link.with([&](auto& held) { held = link; });
    }
};

TEST_F(LinkFlow, StartSendsTheDeviceAndAnswersTheCodesWithDefaultsForUnusableDurations) {
    // The expected JSON shows the rules. A missing, negative, fractional or textual expiresIn
    // becomes 600, and a missing or fractional interval becomes 3, while an interval of 0 is kept.
    // An expiry above 3600, even 18446744073709551615, is held to 3600, and 3600 itself passes.
    // Without verificationUrl the address is empty and no browser is opened.
    struct {
        const char* name;
        std::string answer;
        Json expected;
    } cases[] = {
        {"complete",
         R"({"deviceCode":"dc","userCode":"AB-CD","verificationUrl":"https://site/link","expiresIn":900,"interval":5})",
         Json{{"userCode", "AB-CD"},
              {"verificationUrl", "https://site/link"},
              {"expiresIn", 900},
              {"interval", 5},
              {"browserOpened", true}}},
        {"durations missing", R"({"deviceCode":"dc","userCode":"AB-CD","verificationUrl":"https://site/link"})",
         Json{{"userCode", "AB-CD"},
              {"verificationUrl", "https://site/link"},
              {"expiresIn", 600},
              {"interval", 3},
              {"browserOpened", true}}},
        {"fraction and negative",
         R"({"deviceCode":"dc","userCode":"AB-CD","verificationUrl":"https://site/link","expiresIn":-1,"interval":2.5})",
         Json{{"userCode", "AB-CD"},
              {"verificationUrl", "https://site/link"},
              {"expiresIn", 600},
              {"interval", 3},
              {"browserOpened", true}}},
        {"durations as text and zero",
         R"({"deviceCode":"dc","userCode":"AB-CD","verificationUrl":"https://site/link","expiresIn":"900","interval":0})",
         Json{{"userCode", "AB-CD"},
              {"verificationUrl", "https://site/link"},
              {"expiresIn", 600},
              {"interval", 0},
              {"browserOpened", true}}},
        {"expiry longer than the countdown waits",
         R"({"deviceCode":"dc","userCode":"AB-CD","verificationUrl":"https://site/link","expiresIn":18446744073709551615,"interval":4})",
         Json{{"userCode", "AB-CD"},
              {"verificationUrl", "https://site/link"},
              {"expiresIn", 3600},
              {"interval", 4},
              {"browserOpened", true}}},
        {"expiry just past the longest wait",
         R"({"deviceCode":"dc","userCode":"AB-CD","verificationUrl":"https://site/link","expiresIn":3601,"interval":4})",
         Json{{"userCode", "AB-CD"},
              {"verificationUrl", "https://site/link"},
              {"expiresIn", 3600},
              {"interval", 4},
              {"browserOpened", true}}},
        {"expiry of exactly the longest wait",
         R"({"deviceCode":"dc","userCode":"AB-CD","verificationUrl":"https://site/link","expiresIn":3600,"interval":4})",
         Json{{"userCode", "AB-CD"},
              {"verificationUrl", "https://site/link"},
              {"expiresIn", 3600},
              {"interval", 4},
              {"browserOpened", true}}},
        {"no verification address", R"({"deviceCode":"dc","userCode":"AB-CD"})",
         Json{{"userCode", "AB-CD"},
              {"verificationUrl", ""},
              {"expiresIn", 600},
              {"interval", 3},
              {"browserOpened", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is answered anew on each pass, so each case sees only its own body.
        m_site.answer("/desktop/link/start", 200, c.answer);
        ::testing::internal::CaptureStderr();
        // Standard error is captured and dropped because the case with no address is refused by
        // the opener check, which logs it.
        auto started = start_link(m_app, m_opener, "fr");
        ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started.has_value()) << started.error().message;
        EXPECT_EQ(*started, c.expected);
        EXPECT_EQ(started->dump(), c.expected.dump());  // member order too
        // The pending link keeps the device code, which the answer to the page never carries,
        // together with the same address the page was given.
        EXPECT_EQ(pending(), (PendingLink{"dc", c.expected["verificationUrl"].get<std::string>()}));
    }

    // Every case sent the same body, so the last request stands for all of them: the host name,
    // platform "linux" and the locale passed to start_link. It carries no Authorization header.
    auto sent = m_site.requests("/desktop/link/start");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().method, "POST");
    EXPECT_EQ(sent.back().body, (Json{{"deviceName", host_name()}, {"platform", "linux"}, {"locale", "fr"}}).dump());
    EXPECT_FALSE(sent.back().authorization.has_value());
}

TEST_F(LinkFlow, StartRefusesAnAnswerWithoutBothCodesAndKeepsTheLinkInProgress) {
    // A refused answer must leave whatever was pending, whether this earlier link or none, exactly
    // as it was.
    const PendingLink earlier{"old-device-code", "https://site/old"};
    struct {
        const char* name;
        std::optional<PendingLink> before;
        int status;
        std::string answer;
        CommandError expected;
    } cases[] = {
        {"empty user code",
         earlier,
         200,
         R"({"deviceCode":"dc","userCode":""})",
         {ErrorCode::server, "Malformed link response"}},
        {"no device code",
         std::nullopt,
         200,
         R"({"userCode":"AB-CD","verificationUrl":"https://x"})",
         {ErrorCode::server, "Malformed link response"}},
        {"codes not strings",
         earlier,
         200,
         R"({"deviceCode":1,"userCode":2})",
         {ErrorCode::server, "Malformed link response"}},
        {"not an object", std::nullopt, 200, "[]", {ErrorCode::server, "Malformed link response"}},
        // Longer than any code the page can show in its box.
        {"user code of 33 characters",
         earlier,
         200,
         R"({"deviceCode":"dc","userCode":")" + std::string(max_user_code_chars + 1, 'C') + R"("})",
         {ErrorCode::server, "Malformed link response"}},
        {"empty body", earlier, 200, "", {ErrorCode::server, "Malformed link response"}},
        {"site error", earlier, 503, "", {ErrorCode::server, "HTTP 503 Service Unavailable: Server error"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_pending(c.before);
        m_site.answer("/desktop/link/start", c.status, c.answer);
        // Body problems are reported as "Malformed link response". An HTTP failure with an empty
        // body gets the status line followed by "Server error".
        EXPECT_EQ(start_link(m_app, m_opener, "en"), Result<Json>(std::unexpected(c.expected)));
        EXPECT_EQ(pending(), c.before);
    }
    // No refused answer reached the opener.
    EXPECT_TRUE(m_opened.empty());

    set_pending(std::nullopt);
    // With nothing pending, opening the address again fails with no_link instead of opening
    // anything.
    EXPECT_EQ(open_verification(m_app, m_opener), Result<Json>(fail(ErrorCode::no_link, "No link in progress")));
}

TEST_F(LinkFlow, OpensOnlyWhatABrowserShouldOpenAndSaysWhetherItDid) {
    // The site under test is on loopback, so plain http to loopback opens.
    const std::string not_https = "the address is not an https address";
    const std::string user = "the address names a user";
    const std::string control = "the address holds control characters or a backslash";
    struct {
        const char* name;
        std::string address;
        std::string refusal;  // empty: opened
    } cases[] = {
        {"https", "https://voxtane.test/link?code=AB", ""},
        {"http in capitals to loopback", "HTTP://127.0.0.1:8788/link", ""},
        {"http to IPv6 loopback", "http://[::1]:8788/link", ""},
        {"http elsewhere", "http://voxtane.test/link", not_https},
        {"http to a name that looks like loopback", "http://127.evil.test/link", not_https},
        {"http to a name for loopback", "http://localhost:8788/link", not_https},
        {"file", "file:///etc/passwd", not_https},
        {"custom handler", "launcher://run/1", not_https},
        {"script", "javascript:alert(1)", not_https},
        {"relative", "/link?code=AB", not_https},
        {"scheme only as a prefix", "https:/one-slash", not_https},
        {"empty", "", not_https},
        {"a user part before loopback", "http://voxtane.com@127.0.0.1:1/", user},
        {"a user part before another host", "https://voxtane.com@evil.test/link", user},
        {"a user and password", "https://a:b@voxtane.test/link", user},
        {"an empty user part", "https://@voxtane.test/link", user},
        {"a newline", "https://voxtane.test/li\nnk", control},
        {"a tab", "https://voxtane\t.test/link", control},
        {"a carriage return", "https://voxtane.test/\r", control},
        {"a delete character", "https://voxtane.test/\x7f", control},
        {"a backslash before an at sign", "https://evil.test\\@voxtane.test/link", control},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // m_opened is emptied for each case because the fixture's opener appends each address it
        // is given.
        m_opened.clear();
        m_site.answer("/desktop/link/start", 200,
                      Json{{"deviceCode", "dc"}, {"userCode", "AB-CD"}, {"verificationUrl", c.address}}.dump());
        ::testing::internal::CaptureStderr();
        // Start opens the address once and open_verification tries again, so an accepted address
        // reaches the opener twice and a refused one is logged twice.
        auto started = start_link(m_app, m_opener, "en");
        auto reopened = open_verification(m_app, m_opener);
        const std::string errors = ::testing::internal::GetCapturedStderr();

        ASSERT_TRUE(started.has_value());
        EXPECT_EQ((*started)["userCode"], "AB-CD");
        // The page gets the address unchanged whether or not it was opened.
        EXPECT_EQ((*started)["verificationUrl"], c.address);
        EXPECT_EQ((*started)["browserOpened"], c.refusal.empty());
        if (c.refusal.empty()) {
            // When the address is opened, open_verification answers a JSON null.
            EXPECT_EQ(reopened, Result<Json>(Json(nullptr)));
            EXPECT_EQ(m_opened, (std::vector<std::string>{c.address, c.address}));
            EXPECT_EQ(errors, "");
        } else {
            // A refused address reaches the page as a server error carrying the same text that was
            // logged.
            EXPECT_EQ(reopened, Result<Json>(fail(ErrorCode::server, c.refusal)));
            EXPECT_TRUE(m_opened.empty());
            EXPECT_EQ(errors, "could not open browser: " + c.refusal + "\ncould not open browser: " + c.refusal + "\n");
        }
    }
}

TEST_F(LinkFlow, MakesTheDataFolderPrivateBeforeAskingTheSiteForACode) {
    // The token is kept there once the site approves: a folder found unfit
    // only then would leave the site holding a token that no PC keeps.
    constexpr uid_t nobody = 65534;
    const auto folder = m_tree.path("data/com.voxtane.pccheck");
    // The cases show which modes are narrowed. Group or world write (0770, 0777) becomes 0700 and
    // is reported as dataFolderMadePrivate, while read access for others (0755) is left alone. A
    // folder owned by another user is a storage error.
    struct {
        const char* name;
        int mode;
        bool elsewhere;             // owned by another user
        bool made_private;          // the answer says the folder was narrowed
        const char* refusal_start;  // nullptr: the link starts
    } cases[] = {
        {"private already", 0700, false, false, nullptr},
        {"readable by others", 0755, false, false, nullptr},
        {"writable by everyone", 0777, false, true, nullptr},
        {"writable by its group", 0770, false, true, nullptr},
        {"of another user", 0700, true, false, "The data folder "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Handing the folder to another uid needs root, so that case is skipped with a note when
        // the tests run as an ordinary user.
        if (c.elsewhere && geteuid() != 0) {
            std::cout << "not root: cannot give the data folder to another user for \"" << c.name << "\"\n";
            continue;
        }
        std::filesystem::create_directories(folder);
        // Ownership and mode are set on every pass because an earlier case may have narrowed the
        // folder.
        ASSERT_EQ(chown(folder.c_str(), c.elsewhere ? nobody : geteuid(), getegid()), 0);
        ASSERT_EQ(chmod(folder.c_str(), static_cast<mode_t>(c.mode)), 0);
        m_site.answer("/desktop/link/start", 200,
                      R"({"deviceCode":"dc","userCode":"AB-CD","verificationUrl":"https://x","expiresIn":900})");
        // Counting requests before the call shows whether start_link reached the site at all.
        const auto asked_before = m_site.requests("/desktop/link/start").size();

        auto started = start_link(m_app, m_opener, "en");
        struct stat after {};
        ASSERT_EQ(stat(folder.c_str(), &after), 0);
        if (c.refusal_start) {
            ASSERT_FALSE(started.has_value());
            EXPECT_EQ(started.error().code, ErrorCode::storage);
            EXPECT_TRUE(started.error().message.starts_with(c.refusal_start)) << started.error().message;
            EXPECT_NE(started.error().message.find("belongs to another user"), std::string::npos);
            // A refused folder means the site was never asked, so no code was issued.
            EXPECT_EQ(m_site.requests("/desktop/link/start").size(), asked_before);
        } else {
            ASSERT_TRUE(started.has_value()) << started.error().message;
            EXPECT_EQ(started->contains("dataFolderMadePrivate"), c.made_private);
            // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the
            // file-type bits of st_mode.
            EXPECT_EQ(after.st_mode & 07777, c.made_private ? 0700u : static_cast<unsigned>(c.mode));
            EXPECT_EQ(m_site.requests("/desktop/link/start").size(), asked_before + 1);
        }
        // Ownership and mode go back to this user and 0700, so the next case starts from a folder
        // it owns.
        ASSERT_EQ(chown(folder.c_str(), geteuid(), getegid()), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
    }
}

TEST_F(LinkFlow, ABrowserThatCannotStartKeepsTheLinkAndIsReportedToThePage) {
    m_site.answer("/desktop/link/start", 200,
                  R"({"deviceCode":"dc","userCode":"AB-CD","verificationUrl":"https://x"})");
    // This opener fails with a message for every address.
    BrowserOpener broken = [](const std::string&) -> std::optional<std::string> { return "no browser found"; };
    ::testing::internal::CaptureStderr();
    auto started = start_link(m_app, broken, "en");
    auto reopened = open_verification(m_app, broken);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "could not open browser: no browser found\ncould not open browser: no browser found\n");
    // The code still works: the user opens the address by hand.
    ASSERT_TRUE(started.has_value());
    EXPECT_EQ((*started)["browserOpened"], false);
    EXPECT_EQ((*started)["verificationUrl"], "https://x");
    EXPECT_EQ(pending(), (PendingLink{"dc", "https://x"}));
    // Trying again reports the opener's own message as a server error, and the link stays pending
    // afterwards too.
    EXPECT_EQ(reopened, Result<Json>(fail(ErrorCode::server, "no browser found")));
    EXPECT_EQ(pending(), (PendingLink{"dc", "https://x"}));
}

TEST_F(LinkFlow, PollAnswersEachStatusAndEndsTheLinkOnAnyVerdict) {
    // Nothing is saved first, so the checks after the loop can show that no case stored a token or
    // an account.
    save_state(std::nullopt, std::nullopt, std::nullopt);
    // Answers that are not a verdict count as pending and keep the link: no status, a status that
    // is not text, or a body that is not JSON. HTTP errors keep the link too. Any other status
    // string ends it, even one unknown here. An approval whose token is missing, empty, or holds a
    // space or CR/LF is refused as "Missing token" and still ends the link.
    struct {
        const char* name;
        int status;
        std::string answer;
        Result<Json> expected;
        bool still_pending;
    } cases[] = {
        {"pending", 200, R"({"status":"pending"})", Json{{"status", "pending"}, {"account", nullptr}}, true},
        {"no status", 200, R"({"token":"t"})", Json{{"status", "pending"}, {"account", nullptr}}, true},
        {"status not text", 200, R"({"status":7})", Json{{"status", "pending"}, {"account", nullptr}}, true},
        {"not json", 200, "busy", Json{{"status", "pending"}, {"account", nullptr}}, true},
        {"site error", 500, R"({"error":{"message":"db"}})",
         fail(ErrorCode::server, "HTTP 500 Internal Server Error: db"), true},
        {"401 without a token is a server error", 401, "",
         fail(ErrorCode::server, "HTTP 401 Unauthorized: Server error"), true},
        {"denied", 200, R"({"status":"denied"})", Json{{"status", "denied"}, {"account", nullptr}}, false},
        {"expired", 200, R"({"status":"expired"})", Json{{"status", "expired"}, {"account", nullptr}}, false},
        {"unknown verdict", 200, R"({"status":"later"})", Json{{"status", "later"}, {"account", nullptr}}, false},
        {"approved without token", 200, R"({"status":"approved","user":{"displayName":"Sam"}})",
         fail(ErrorCode::server, "Missing token"), false},
        {"approved with a token that would add a header", 200,
         R"({"status":"approved","token":"tok\r\nX-Injected: 1","user":{"displayName":"Sam"}})",
         fail(ErrorCode::server, "Missing token"), false},
        {"approved with a token holding a space", 200, R"({"status":"approved","token":"tok en"})",
         fail(ErrorCode::server, "Missing token"), false},
        {"approved with an empty token", 200, R"({"status":"approved","token":""})",
         fail(ErrorCode::server, "Missing token"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same pending link, since an ending verdict in the previous
        // case cleared it.
        set_pending(PendingLink{"device-code-1", "https://x"});
        m_site.answer("/desktop/link/poll", c.status, c.answer);
        // In the 500 case the message comes from error.message in the body. The 401 case shows
        // that an empty body falls back to "Server error" and that 401 gets no special handling
        // here.
        EXPECT_EQ(poll_link(m_app), c.expected);
        EXPECT_EQ(pending().has_value(), c.still_pending);
        if (!c.still_pending) {
            // Once a verdict ends the link, the next poll finds nothing to ask about.
            EXPECT_EQ(poll_link(m_app), Result<Json>(fail(ErrorCode::no_link, "No link in progress")));
        }
    }
    // After every case, the refused approvals included, no token was kept and no account was
    // saved.
    EXPECT_FALSE(place_of(find_device_token(test_install_id)));
    EXPECT_EQ(stored_now().account, std::nullopt);

    auto sent = m_site.requests("/desktop/link/poll");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().method, "POST");
    // The poll carries only the device code and no Authorization header.
    EXPECT_EQ(sent.back().body, R"({"deviceCode":"device-code-1"})");
    EXPECT_FALSE(sent.back().authorization.has_value());
}

TEST_F(LinkFlow, PollWithNoLinkInProgressSendsNothing) {
    // With no link the call fails at once and the site records no poll request.
    EXPECT_EQ(poll_link(m_app), Result<Json>(fail(ErrorCode::no_link, "No link in progress")));
    EXPECT_TRUE(m_site.requests("/desktop/link/poll").empty());
}

TEST_F(LinkFlow, PollThatCannotReachTheSiteKeepsTheLink) {
    set_pending(PendingLink{"device-code-1", "https://x"});
    point_site_at_nothing();
    // With the site unreachable the error is a network one, and the link stays pending.
    auto polled = poll_link(m_app);
    ASSERT_FALSE(polled.has_value());
    EXPECT_EQ(polled.error().code, ErrorCode::network);
    EXPECT_TRUE(pending().has_value());
}

TEST_F(LinkFlow, ApprovalStoresTheTokenAndTheAccount) {
    // Values of the wrong types in user become an empty name and no picture, and a null user gives
    // the same result.
    struct {
        const char* name;
        std::string user;
        Account expected;
    } cases[] = {
        {"user without picture", R"({"displayName":"Sam"})", {"Sam", std::nullopt}},
        {"user with picture", R"({"displayName":"Sam","avatarUrl":"https://x/a.png"})", {"Sam", "https://x/a.png"}},
        {"user of the wrong types", R"({"displayName":3,"avatarUrl":false})", {"", std::nullopt}},
        {"no user", "null", {"", std::nullopt}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A saved snapshot and a last_sync_at of 42 let the checks show that approval changes only
        // the account.
        save_state(sample_snapshot(), 42, std::nullopt);
        // The token is deleted first, so reading it back shows that this poll wrote it.
        delete_device_token(test_install_id);
        set_pending(PendingLink{"device-code-1", "https://x"});
        m_site.answer("/desktop/link/poll", 200,
                      R"({"status":"approved","token":")" + std::string(test_support::test_token) + R"(","user":)" +
                          c.user + "}");

        Result<Json> expected = Json{{"status", "approved"}, {"account", to_json(c.expected)}};
        EXPECT_EQ(poll_link(m_app), expected);
        EXPECT_FALSE(pending().has_value());
        EXPECT_EQ(read_device_token(test_install_id), test_support::test_token);
        // With no Secret Service reachable the token is in the fallback file.
        EXPECT_TRUE(std::filesystem::exists(token_file_path(test_install_id).value()));
        Stored stored = stored_now();
        EXPECT_EQ(stored.account, c.expected);
        EXPECT_EQ(stored.snapshot, sample_snapshot());  // only the account changed
        EXPECT_EQ(stored.last_sync_at, 42u);
        // Being linked is worked out from the stored state together with where the token was
        // found.
        EXPECT_TRUE(local_state_of(stored, place_of(find_device_token(stored.install_id))).linked);
    }
}

TEST_F(LinkFlow, AnApprovalWithAValueLongerThanTheProgramKeepsStoresNothing) {
    const std::string longest_name(max_display_name_chars, 'n');
    const std::string longest_address = "https://x/" + std::string(max_avatar_url_chars - 10, 'a');
    const std::string longest_token(max_device_token_bytes, 't');
    auto approval = [](const std::string& token, const std::string& user) {
        return R"({"status":"approved","token":")" + token + R"(","user":)" + user + "}";
    };
    // The first case puts every value exactly at its limit and must be kept. Each other case goes
    // one past a single limit and must be refused with a message naming that limit.
    struct {
        const char* name;
        std::string answer;
        std::optional<CommandError> refused;
    } cases[] = {
        {"every value at its bound",
         approval(longest_token,
                  R"({"displayName":")" + longest_name + R"(","avatarUrl":")" + longest_address + R"("})"),
         std::nullopt},
        {"a display name one character longer",
         approval(test_support::test_token, R"({"displayName":")" + longest_name + R"(é"})"),
         CommandError{ErrorCode::server, "The site sent a display name longer than 256 characters"}},
        {"a picture address one character longer",
         approval(test_support::test_token, R"({"displayName":"Sam","avatarUrl":")" + longest_address + R"(a"})"),
         CommandError{ErrorCode::server, "The site sent a picture address longer than 512 characters"}},
        {"a token one byte longer", approval(longest_token + "t", R"({"displayName":"Sam"})"),
         CommandError{ErrorCode::server, "The site sent a token longer than 4096 bytes"}},
    };
    const fs::path state_file = m_tree.path("data/com.voxtane.pccheck/state.json");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        save_state(sample_snapshot(), 42, std::nullopt);
        delete_device_token(test_install_id);
        // The state file's bytes are read before the poll, so a refusal can be shown to leave it
        // untouched.
        const std::string before = test_support::read_file(state_file);
        set_pending(PendingLink{"device-code-1", "https://x"});
        m_site.answer("/desktop/link/poll", 200, c.answer);

        auto polled = poll_link(m_app);
        // Whether accepted or refused, an approval ends the link.
        EXPECT_FALSE(pending().has_value());
        if (!c.refused) {
            ASSERT_TRUE(polled) << polled.error().message;
            EXPECT_EQ(read_device_token(test_install_id), longest_token);
            EXPECT_EQ(stored_now().account, (Account{longest_name, longest_address}));
            continue;
        }
        // A refusal writes nothing: the state file is byte for byte the same, no token is stored,
        // and the PC is not linked.
        EXPECT_EQ(polled, Result<Json>(std::unexpected(*c.refused)));
        EXPECT_EQ(test_support::read_file(state_file), before);
        EXPECT_EQ(read_device_token(test_install_id), std::nullopt);
        EXPECT_FALSE(local_state_of(stored_now(), place_of(find_device_token(test_install_id))).linked);
    }
}

// While it lives, files cannot grow past `bytes`: a write beyond fails with
// EFBIG ("File too large") instead of ending the process.
class FileSizeLimit {
public:
    // The old limits are saved for the destructor. Only the soft limit is lowered to bytes, and
    // the hard limit is kept.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_before);
        // The previous handler is kept so the destructor can put it back.
        m_handler = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, m_before.rlim_max};
        // Whether the limit took hold is kept for set(), so a test can tell a limit that failed to
        // apply from a store that did not fail.
        m_set = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // Both the limit and the handler are restored, so files written after the object ends are not
    // capped.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_before);
        ::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    [[nodiscard]] bool set() const { return m_set; }

private:
    rlimit m_before{};
    sighandler_t m_handler{};
    bool m_set = false;
};

TEST_F(LinkFlow, AnApprovalThatCannotBeKeptReachesThePageAndEndsTheLink) {
    const fs::path token_folder = m_tree.path("data/com.voxtane.pccheck");
    // The limit lives outside the case table so that one case's strike can create it and its mend
    // can destroy it.
    std::optional<FileSizeLimit> limit;
    // Each case breaks the store in one way before the poll and repairs it afterwards. linked says
    // whether the token was already kept when the failure struck.
    struct {
        const char* name;
        std::function<void()> strike;  // breaks the store before the poll
        std::function<void()> mend;    // puts it right after the poll
        CommandError expected;
        bool linked;  // the token was kept before the failure
    } cases[] = {
        {"no data folder for the token file",
         [] { set_token_folder(std::nullopt); },
         [&] { set_token_folder(token_folder); },
         {ErrorCode::storage, "No data folder"},
         false},
        {"token file that cannot be written",
         // A folder where the file should be: renaming the new token over it fails for any user.
         [] { fs::create_directories(token_file_path(test_install_id).value() / "in-the-way"); },
         [] { fs::remove_all(token_file_path(test_install_id).value()); },
         {ErrorCode::storage, "Is a directory"},
         false},
        {"account that cannot be saved after the token",
         // Room for the token file, not for state.json with its snapshot.
         [&] { EXPECT_TRUE(limit.emplace(64).set()); },
         [&] { limit.reset(); },
         {ErrorCode::storage, "File too large"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        save_state(sample_snapshot(), 42, std::nullopt);
        delete_device_token(test_install_id);
        const std::string before = test_support::read_file(token_folder / "state.json");
        set_pending(PendingLink{"device-code-1", "https://x"});
        m_site.answer("/desktop/link/poll", 200,
                      R"({"status":"approved","token":")" + std::string(test_support::test_token) +
                          R"(","user":{"displayName":"Sam"}})");

        c.strike();
        auto polled = poll_link(m_app);
        // The store is mended before any check, so reads of the token and the state file, and the
        // next case, find it working.
        c.mend();
        // The storage error reaches the page as the poll's result.
        EXPECT_EQ(polled, Result<Json>(std::unexpected(c.expected)));
        // Even a failed approval ends the link, and a second poll finds none.
        EXPECT_FALSE(pending().has_value());
        EXPECT_EQ(poll_link(m_app), Result<Json>(fail(ErrorCode::no_link, "No link in progress")));
        EXPECT_EQ(test_support::read_file(token_folder / "state.json"), before);  // no account saved
        // In the file-size case the token was written before state.json failed, so the PC counts
        // as linked even though no account was saved.
        EXPECT_EQ(local_state_of(stored_now(), place_of(find_device_token(test_install_id))).linked, c.linked);
        EXPECT_EQ(read_device_token(test_install_id),
                  c.linked ? std::optional<std::string>(test_support::test_token) : std::nullopt);
    }
}

TEST_F(LinkFlow, CancelForgetsTheLinkAndIsHarmlessTwice) {
    set_pending(PendingLink{"dc", "https://x"});
    // Cancel answers a JSON null both when a link is pending and when none is.
    EXPECT_EQ(cancel_link(m_app), Json(nullptr));
    EXPECT_EQ(cancel_link(m_app), Json(nullptr));
    EXPECT_FALSE(pending().has_value());
    // After cancel nothing can be reopened, and the opener was not called.
    EXPECT_EQ(open_verification(m_app, m_opener), Result<Json>(fail(ErrorCode::no_link, "No link in progress")));
    EXPECT_TRUE(m_opened.empty());
}

}  // namespace
}  // namespace voxtane
