// A site that takes the connection and never answers. The account refresh at
// start-up gives up at the real 15-second limit of a site request and shows
// the account as last saved, as it does when the site cannot be reached.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "app/app_state.hpp"
#include "site/account_commands.hpp"
#include "storage/data_folder.hpp"
#include "storage/token_store.hpp"
#include "support/env_guard.hpp"
#include "support/loopback_server.hpp"
#include "support/result_printer.hpp"
#include "support/state_seed.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

// Listens on loopback and never accepts: the system completes the
// connection and takes the request, and no answer ever comes.
class StalledSite {
public:
    StalledSite() {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(m_listener, 16) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        m_port = ntohs(address.sin_port);
    }
    ~StalledSite() { ::close(m_listener); }
    StalledSite(const StalledSite&) = delete;
    StalledSite& operator=(const StalledSite&) = delete;

    [[nodiscard]] std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    int m_listener = -1;
    int m_port = 0;
};

TEST(StalledSite, TheAccountRefreshAnswersTheSavedStateAtTheRequestLimit) {
    test_support::TempTree tree;
    test_support::EnvGuard env;
    StalledSite site;
    env.set("XDG_DATA_HOME", tree.path("data").string());
    // A bus with nothing behind it: the token lives in the fallback file.
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tree.path("no-bus").string());
    env.set("VOXTANE_SITE_URL", site.origin());
    test_support::bypass_proxies(env);
    set_token_folder(tree.path("data/com.voxtane.pccheck"));
    struct ClearTokenFolder {
        ~ClearTokenFolder() { set_token_folder(std::nullopt); }
    } clear_token_folder;

    Snapshot snapshot;
    snapshot.cpu_name = "Ryzen 5 5600";
    snapshot.scanned_at = 1765500000123;
    const Stored saved{"0123456789ab4def8123456789abcdef", snapshot, 1765500000999,
                       Account{"Ada", "https://a.example/a.png"}};
    ASSERT_TRUE(test_support::seed_state_file(saved));
    ASSERT_TRUE(store_device_token(saved.install_id, "tok-Zq81-secret"));
    AppState app;

    const auto started = std::chrono::steady_clock::now();
    auto answer = refresh_account(app);
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_TRUE(answer.has_value()) << answer.error().message;
    EXPECT_EQ(*answer, to_json(local_state_of(saved, TokenPlace::file)));
    EXPECT_EQ(test_support::load_state_file(), saved);
    // The whole 15 seconds are waited, and not much more.
    EXPECT_GE(took, std::chrono::seconds(15));
    EXPECT_LT(took, std::chrono::seconds(18));
}

}  // namespace
}  // namespace voxtane
