// A site that breaks off its answers halfway. Every request ends in "network"
// with the transport's description, and nothing the program keeps changes:
// the account refresh shows the account as last saved, a link in progress
// stays in progress, the token and state.json stay as they were.

#include <gtest/gtest.h>

#include <functional>

#include "app/app_state.hpp"
#include "cut_off_site.hpp"
#include "fault_process.hpp"
#include "site/account_commands.hpp"
#include "site/link_flow.hpp"
#include "site/site_request.hpp"
#include "storage/data_folder.hpp"
#include "storage/token_store.hpp"
#include "support/env_guard.hpp"
#include "support/loopback_server.hpp"
#include "support/result_printer.hpp"
#include "support/state_seed.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

namespace fs = std::filesystem;

// The install id names the token file, device-token-<id>, whose bytes are compared before and
// after each command.
const std::string install_id = "0123456789ab4def8123456789abcdef";
// Every error message is searched for this token, so a request that put it into a failure text
// would show.
const std::string token = "tok-Zq81-secret";

// Answers that stop before their end, then the connection closes.
const struct {
    const char* name;
    // Sent as the whole answer before the connection closes. The first case promises 400 body
    // bytes and sends about 50, the chunked case announces 0x80 = 128 bytes and sends 29, and the
    // last sends nothing.
    std::string bytes;
} cut_answers[] = {
    {"body shorter than its Content-Length",
     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 400\r\n\r\n"
     R"({"status":"approved","token":"t","displayName":"Cut)"},
    {"chunked body cut inside a chunk",
     "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
     "80\r\n{\"gpuRecognized\":true,\"cpuRec"},
    {"headers cut off", "HTTP/1.1 200 OK\r\nContent-Type: applica"},
    {"status line only", "HTTP/1.1 200 OK\r\n"},
    {"nothing at all", ""},
};

// Builds the record seeded into state.json and, called again, the expected answer of the refresh,
// so both sides come from the same values.
Stored linked_state() {
    Snapshot snapshot;
    snapshot.cpu_name = "Ryzen 5 5600";
    snapshot.gpu_name = "GeForce RTX 3060";
    snapshot.scanned_at = 1765500000123;
    return Stored{install_id, snapshot, 1765500000999, Account{"Ada", "https://a.example/a.png"}};
}

class SiteCutsOff : public ::testing::Test {
protected:
    SiteCutsOff() {
        // The data home lies inside the temporary tree, so state.json and the token file land
        // under folder().
        m_env.set("XDG_DATA_HOME", m_tree.path("data").string());
        // A bus with nothing behind it: the token lives in the fallback file.
        m_env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_tree.path("no-bus").string());
        m_env.set("VOXTANE_SITE_URL", m_site.origin());
        test_support::bypass_proxies(m_env);
        set_token_folder(folder());
    }
    // Cleared so a later test does not keep a token folder that goes away with this tree.
    ~SiteCutsOff() override { set_token_folder(std::nullopt); }

    [[nodiscard]] fs::path folder() const { return m_tree.path("data/com.voxtane.pccheck"); }

    test_support::TempTree m_tree;
    test_support::EnvGuard m_env;
    test_support::CutOffSite m_site;
};

TEST_F(SiteCutsOff, EveryKindOfRequestFailsWithNetwork) {
    for (const auto& cut : cut_answers) {
        SCOPED_TRACE(cut.name);
        m_site.reply_with(cut.bytes);
        const int seen_before = m_site.requests_seen();
        // The same path and body go out with each method, so only the method differs between the
        // four requests.
        for (Method method : {Method::get, Method::post, Method::put, Method::del}) {
            auto answer = site_request(method, "/desktop/me", token, Json{{"deviceCode", "d"}});
            ASSERT_FALSE(answer.has_value()) << answer->dump();
            EXPECT_EQ(answer.error().code, ErrorCode::network);
            EXPECT_FALSE(answer.error().message.empty());
            EXPECT_EQ(answer.error().message.find(token), std::string::npos);
        }
        // One request per method, so a failing request is not sent again.
        EXPECT_EQ(m_site.requests_seen() - seen_before, 4);
    }
}

TEST_F(SiteCutsOff, NothingTheProgramKeepsChanges) {
    ASSERT_TRUE(test_support::seed_state_file(linked_state()));
    ASSERT_TRUE(store_device_token(install_id, token));
    const std::string state_before = test_support::read_file(folder() / "state.json");
    // Both files are kept byte for byte to compare after every command.
    const std::string token_file_before = test_support::read_file(folder() / ("device-token-" + install_id));
    const PendingLink pending{"device-code-1", "https://site.example/link"};

    AppState app;
    std::vector<std::string> opened;
    BrowserOpener opener = [&](const std::string& address) -> std::optional<std::string> {
        opened.push_back(address);
        return std::nullopt;
    };
    using Run = std::function<Result<Json>(AppState&)>;
    const struct {
        const char* name;
        Run run;
        // Offline at start-up is normal: the refresh shows what is saved instead of failing.
        bool answers_saved_state;
    } commands[] = {
        {"refresh_account", refresh_account, true},
        {"sync_profile", sync_profile, false},
        {"unlink", unlink, false},
        {"poll_link", poll_link, false},
        {"start_link", [&](AppState& state) { return start_link(state, opener, "en"); }, false},
    };
    for (const auto& cut : cut_answers) {
        m_site.reply_with(cut.bytes);
        for (const auto& command : commands) {
            SCOPED_TRACE(std::string(cut.name) + ", " + command.name);
            // Set again before each command, so each one starts with a link in progress and a
            // command that dropped it is caught by the check below.
            app.link.with([&](auto& link) { link = pending; });
            const int seen_before = m_site.requests_seen();

            auto answer = command.run(app);

            // Exactly one request, also for the refresh, whose success here must come from the
            // saved state and not from a retry.
            EXPECT_EQ(m_site.requests_seen() - seen_before, 1);
            if (command.answers_saved_state) {
                ASSERT_TRUE(answer.has_value()) << answer.error().message;
                // The expected answer is the seeded record with the place the token is found now,
                // which holds only while the token is still stored.
                EXPECT_EQ(*answer, to_json(local_state_of(linked_state(),
                                                          place_of(find_device_token(linked_state().install_id)))));
                EXPECT_EQ((*answer)["linked"], true);
            } else {
                ASSERT_FALSE(answer.has_value()) << answer->dump();
                EXPECT_EQ(answer.error().code, ErrorCode::network);
            }
            // The code is still to be approved; the page polls again after a network failure.
            auto link = app.link.with([](auto& link) { return link; });
            ASSERT_TRUE(link.has_value());
            EXPECT_EQ(link->device_code, pending.device_code);
            EXPECT_EQ(test_support::read_file(folder() / "state.json"), state_before);
            EXPECT_EQ(test_support::read_file(folder() / ("device-token-" + install_id)), token_file_before);
            // Only these two names, so a failed save left no other file beside them.
            EXPECT_EQ(test_support::listing(folder()), "device-token-" + install_id + ", state.json");
        }
    }
    // No command reached the browser, start_link included, since its request failed before any
    // address came back.
    EXPECT_TRUE(opened.empty());
}

}  // namespace
}  // namespace voxtane
