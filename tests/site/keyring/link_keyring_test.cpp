// The whole life of a link against the real parts: the stand-in site as a child
// process on loopback and a real Secret Service. Run only through
// scripts/with-keyring.sh, which gives this program a private bus and an
// unlocked keyring of its own.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "app/commands.hpp"
#include "common/app_identity.hpp"
#include "site/account_commands.hpp"
#include "site/link_flow.hpp"
#include "stand_in_process.hpp"
#include "storage/data_folder.hpp"
#include "storage/state_file.hpp"
#include "storage/token_store.hpp"
#include "support/env_guard.hpp"
#include "support/loopback_server.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

using test_support::read_file;

// What another client of the Secret Service finds under our service and install id.
std::optional<std::string> keyring_entry(const std::string& install_id) {
    // Looks the entry up by the service and username attributes with secret-tool, and discards its
    // error output.
    const std::string command = "secret-tool lookup service voxtane-pc-check username " + install_id + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string text;
    char buffer[256];
    // Reads until fread returns 0, at end of output or on error.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
    const int status = pclose(pipe);
    // Any abnormal or non-zero exit gives nullopt, so a missing entry and a failed lookup look the
    // same to the tests.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

Json get_json(httplib::Client& client, const std::string& path) {
    auto answer = client.Get(path.c_str());
    // Throws on a transport failure or any status other than 200, so control-page errors stop the
    // test.
    if (!answer || answer->status != 200) throw std::runtime_error("GET " + path + " failed");
    return Json::parse(answer->body);
}

int post_json(httplib::Client& client, const std::string& path, const Json& body) {
    auto answer = client.Post(path.c_str(), body.dump(), "application/json");
    // -1 stands for no response at all, which no HTTP status can be.
    return answer ? answer->status : -1;
}

class KeyringLink : public ::testing::Test {
protected:
    void SetUp() override {
        const char* inside = std::getenv("VOXTANE_TEST_KEYRING");
        // Refuses to run unless VOXTANE_TEST_KEYRING is exactly "1".
        ASSERT_TRUE(inside && std::string(inside) == "1")
            << "run through scripts/with-keyring.sh; it keeps the tests away from your own keyring";
        // State and token files land under the temporary tree, at data/com.voxtane.pccheck.
        m_env.set("XDG_DATA_HOME", m_tree.path("data").string());
        m_env.set("VOXTANE_SITE_URL", m_site.origin());
        test_support::bypass_proxies(m_env);
        // Called only after the environment variables above are set.
        init_token_folder();
    }
    // Clears the token folder setting, so no later test inherits this one's.
    void TearDown() override { set_token_folder(std::nullopt); }

    Json state_file() { return Json::parse(read_file(m_tree.path("data/com.voxtane.pccheck/state.json"))); }

    // Runs the command through the command table by name, with a BlockingWorker, the way a caller
    // of the table would.
    Result<Json> get_local_pc_profile() {
        BlockingWorker blocking;
        CommandContext context{m_app, m_opener, blocking};
        for (const auto& command : command_table())
            if (command.name == "get_local_pc_profile") return command.run(context, Json::object());
        // A missing table entry becomes a command error, so the test fails on the result rather
        // than crashing.
        return fail(ErrorCode::server, "get_local_pc_profile is not in the command table");
    }

    test_support::TempTree m_tree;
    test_support::EnvGuard m_env;
    test_support::StandInProcess m_site{VOXTANE_STAND_IN_SITE};
    httplib::Client m_control{"127.0.0.1", m_site.port()};
    AppState m_app;
    std::vector<std::string> m_opened;
    // Records each address instead of opening a browser; nullopt is returned for every call.
    BrowserOpener m_opener = [this](const std::string& address) -> std::optional<std::string> {
        m_opened.push_back(address);
        return std::nullopt;
    };
};

TEST_F(KeyringLink, ApprovedTokenLivesInTheKeyringAndTheProfileCarriesTheInstallId) {
    Snapshot snapshot;
    snapshot.cpu_name = "Ryzen 7 7700";
    snapshot.cpu_threads = 16;
    snapshot.gpu_name = "Radeon RX 7800 XT";
    snapshot.storage_free_mb = 400000;
    snapshot.scanned_at = 1765500000000;
    // Only a snapshot is saved; change returns the stored state, which carries the install id.
    auto stored = m_app.state_file.change([&](Stored& changed) { changed.snapshot = snapshot; });
    ASSERT_TRUE(stored.has_value()) << stored.error().message;
    const std::string install_id = state_file()["installId"];
    ASSERT_EQ(install_id, stored->install_id);

    // Start: the browser is sent to the stand-in's approval page, which shows the code.
    auto started = start_link(m_app, m_opener, "en");
    ASSERT_TRUE(started.has_value()) << started.error().message;
    const std::string user_code = (*started)["userCode"];
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0], m_site.origin() + "/link?code=" + user_code);
    auto page = m_control.Get(("/link?code=" + user_code).c_str());
    ASSERT_TRUE(page);
    EXPECT_NE(page->body.find(user_code), std::string::npos);
    // Before approval, polling reports pending and no account.
    EXPECT_EQ(poll_link(m_app), Result<Json>(Json{{"status", "pending"}, {"account", nullptr}}));

    // Approve: the token goes to the keyring, not to the fallback file.
    ASSERT_EQ(post_json(m_control, "/control/approve",
                        Json{{"userCode", user_code}, {"displayName", "Key Ring"}, {"avatarUrl", nullptr}}),
              200);
    auto approved = poll_link(m_app);
    ASSERT_TRUE(approved.has_value()) << approved.error().message;
    EXPECT_EQ(*approved,
              (Json{{"status", "approved"}, {"account", {{"displayName", "Key Ring"}, {"avatarUrl", nullptr}}}}));
    const Json site_state = get_json(m_control, "/control/state");
    ASSERT_EQ(site_state["tokens"].size(), 1u);
    EXPECT_EQ(keyring_entry(install_id), site_state["tokens"][0].get<std::string>());
    // With the keyring available, no fallback token file is written.
    EXPECT_FALSE(std::filesystem::exists(token_file_path(install_id).value()));

    auto local = get_local_pc_profile();
    ASSERT_TRUE(local.has_value()) << local.error().message;
    EXPECT_EQ((*local)["linked"], true);
    EXPECT_EQ(state_file()["account"], (Json{{"displayName", "Key Ring"}, {"avatarUrl", nullptr}}));

    // Sync: the site receives the stored snapshot plus the install id, and nothing else.
    auto synced = sync_profile(m_app);
    ASSERT_TRUE(synced.has_value()) << synced.error().message;
    EXPECT_EQ((*synced)["gpuRecognized"], true);
    Json profile = get_json(m_control, "/control/last-profile");
    EXPECT_EQ(profile["deviceFingerprint"], state_file()["installId"]);
    profile.erase("deviceFingerprint");
    EXPECT_EQ(profile.dump(), state_file()["snapshot"].dump());
    const Json sent = get_json(m_control, "/control/last-request?endpoint=/desktop/pc-profile");
    // The User-Agent header carries the program's version.
    EXPECT_EQ(sent["headers"]["user-agent"], "VoxtanePCCheck/" + std::string(app_version));

    // Unlink: the site revokes the token and the keyring entry is gone.
    auto unlinked = unlink(m_app);
    ASSERT_TRUE(unlinked.has_value()) << unlinked.error().message;
    EXPECT_EQ((*unlinked)["linked"], false);
    EXPECT_EQ(keyring_entry(install_id), std::nullopt);
    EXPECT_EQ(get_json(m_control, "/control/state")["revokedTokens"], site_state["tokens"]);
    // The snapshot survives the unlink.
    EXPECT_EQ(state_file()["snapshot"]["cpuName"], "Ryzen 7 7700");
}

TEST_F(KeyringLink, ATokenTheSiteRevokedEndsTheLinkAtTheNextRefresh) {
    ASSERT_TRUE(start_link(m_app, m_opener, "fr").has_value());
    ASSERT_EQ(post_json(m_control, "/control/approve", Json::object()), 200);
    ASSERT_TRUE(poll_link(m_app).has_value());
    const std::string install_id = state_file()["installId"];
    ASSERT_TRUE(keyring_entry(install_id).has_value());

    ASSERT_EQ(post_json(m_control, "/control/revoke", Json::object()), 200);
    auto refreshed = refresh_account(m_app);
    ASSERT_TRUE(refreshed.has_value()) << refreshed.error().message;
    // The refresh still succeeds, answering an unlinked state with no account and no keyring
    // entry.
    EXPECT_EQ((*refreshed)["linked"], false);
    EXPECT_EQ((*refreshed)["account"], nullptr);
    EXPECT_EQ(keyring_entry(install_id), std::nullopt);
}

}  // namespace
}  // namespace voxtane
