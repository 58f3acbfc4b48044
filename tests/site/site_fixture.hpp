#pragma once
// A desktop of its own for each site test: a private data folder, the token in
// the fallback file (no Secret Service reachable), the site on loopback, and a
// browser opener that only records what it was asked to open.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/app_state.hpp"
#include "common/host.hpp"
#include "fake_site.hpp"
#include "storage/state_file.hpp"
#include "support/env_guard.hpp"
#include "support/temp_tree.hpp"

namespace voxtane::test_support {

inline constexpr const char* test_install_id = "0123456789abcdef0123456789abcdef";
inline constexpr const char* test_token = "tok-Zq81-secret";

class SiteTest : public ::testing::Test {
protected:
    SiteTest();
    ~SiteTest() override;

    // Writes state.json with the test install id and the given members.
    void save_state(std::optional<Snapshot> snapshot, std::optional<std::uint64_t> last_sync_at,
                    std::optional<Account> account);
    [[nodiscard]] Stored stored_now();
    void point_site_at_nothing();

    TempTree m_tree;
    EnvGuard m_env;
    FakeSite m_site;
    AppState m_app;
    std::vector<std::string> m_opened;
    BrowserOpener m_opener;
};

[[nodiscard]] Snapshot sample_snapshot();

}  // namespace voxtane::test_support
