#include "site_fixture.hpp"

#include "storage/data_folder.hpp"
#include "support/state_seed.hpp"

namespace voxtane::test_support {

SiteTest::SiteTest() {
    m_env.set("XDG_DATA_HOME", m_tree.path("data").string());
    // A bus address with nothing behind it: the token store must use its file.
    m_env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_tree.path("no-bus").string());
    m_env.set("VOXTANE_SITE_URL", m_site.origin());
    bypass_proxies(m_env);
    set_token_folder(m_tree.path("data/com.voxtane.pccheck"));
    m_opener = [this](const std::string& address) -> std::optional<std::string> {
        m_opened.push_back(address);
        return std::nullopt;
    };
}

SiteTest::~SiteTest() {
    set_token_folder(std::nullopt);
}

void SiteTest::save_state(std::optional<Snapshot> snapshot, std::optional<std::uint64_t> last_sync_at,
                          std::optional<Account> account) {
    ASSERT_TRUE(seed_state_file(Stored{test_install_id, std::move(snapshot), last_sync_at, std::move(account)}));
}

Stored SiteTest::stored_now() {
    auto stored = load_state_file();
    EXPECT_TRUE(stored.has_value());
    return stored.value_or(Stored{});
}

void SiteTest::point_site_at_nothing() {
    // Port 1 on loopback: nobody listens, so the connection is refused at once.
    m_env.set("VOXTANE_SITE_URL", "http://127.0.0.1:1");
}

Snapshot sample_snapshot() {
    Snapshot snapshot;
    snapshot.os_name = "Debian GNU/Linux";
    snapshot.os_version = "12";
    snapshot.cpu_name = "Ryzen 5 5600";
    snapshot.cpu_cores = 6;
    snapshot.cpu_threads = 12;
    snapshot.gpu_name = "GeForce RTX 3060";
    snapshot.gpu_vendor = "NVIDIA";
    snapshot.gpu_vram_mb = 12288;
    snapshot.ram_mb = 32011;
    snapshot.storage_total_mb = 953869;
    snapshot.display_width = 2560;
    snapshot.display_height = 1440;
    snapshot.scanned_at = 1765500000123;
    return snapshot;
}

}  // namespace voxtane::test_support
