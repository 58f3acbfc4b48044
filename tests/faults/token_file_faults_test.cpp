// The token's fallback file when the disk stops taking writes. A store that
// fails must leave the token that was there: not an empty file, and not a
// piece of the new token that would read back as a token of its own.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include "fault_process.hpp"
#include "storage/data_folder.hpp"
#include "storage/token_store.hpp"
#include "support/env_guard.hpp"
#include "support/temp_tree.hpp"

namespace voxtane {
namespace {

namespace fs = std::filesystem;

// Lowers this process's file size limit for one scope. Writes past it fail
// with EFBIG instead of raising SIGXFSZ, which is ignored meanwhile.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_ok = ::getrlimit(RLIMIT_FSIZE, &m_saved) == 0;
        m_old_handler = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, m_saved.rlim_max};
        m_ok = m_ok && ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        ::signal(SIGXFSZ, m_old_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    [[nodiscard]] bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    sighandler_t m_old_handler = SIG_DFL;
    bool m_ok = false;
};

TEST(TokenFileFaults, AStoreCutShortByTheFileSizeLimitKeepsTheEarlierToken) {
    test_support::TempTree tree;
    test_support::EnvGuard env;
    // A bus with nothing behind it: the token store must use its file.
    env.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + tree.path("no-bus").string());
    const fs::path folder = tree.path("data/com.voxtane.pccheck");
    fs::create_directories(folder);
    set_token_folder(folder);
    const std::string install_id = "0123456789ab4def8123456789abcdef";
    const std::string earlier = "earlier-token-Zq81";
    ASSERT_TRUE(store_device_token(install_id, earlier));

    Result<void> stored;
    {
        FileSizeLimit limit(8);
        ASSERT_TRUE(limit.ok());
        stored = store_device_token(install_id, "a-newer-and-longer-token-9f2c");
    }
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error(), (CommandError{ErrorCode::storage, "File too large"}));
    EXPECT_EQ(read_device_token(install_id), earlier);
    const fs::path token_path = folder / ("device-token-" + install_id);
    EXPECT_EQ(fs::status(token_path).permissions(), fs::perms(0600));
    EXPECT_EQ(test_support::listing(folder), "device-token-" + install_id);
    set_token_folder(std::nullopt);
}

}  // namespace
}  // namespace voxtane
