#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "storage/state_file.hpp"
#include "storage_test_fixture.hpp"
#include "support/state_seed.hpp"

namespace voxtane {
namespace {

class StateFileConcurrencyTest : public test_support::StorageTest {};

// Writers of different members run side by side under the state lock while
// readers load without it, as the page's commands do. No reader may ever find
// a damaged file (it would start afresh with a new install id), and no writer
// may undo another's member.
TEST_F(StateFileConcurrencyTest, WritersOfDifferentMembersAndLockFreeReadersLoseNothing) {
    constexpr std::uint64_t rounds = 60;
    StateFile state_file;
    auto first = test_support::load_state_file();
    ASSERT_TRUE(first);
    const std::string install_id = first->install_id;

    std::atomic<int> writers_left = 3;
    std::atomic<int> failures = 0;
    std::atomic<int> other_ids = 0;
    std::atomic<int> went_back = 0;
    std::atomic<std::uint64_t> reads = 0;

    auto writer = [&](auto change_member) {
        return std::thread([&, change_member] {
            for (std::uint64_t round = 1; round <= rounds; ++round)
                if (!state_file.change([&](Stored& stored) { change_member(stored, round); })) ++failures;
            --writers_left;
        });
    };
    auto reader = [&] {
        return std::thread([&] {
            std::uint64_t last_snapshot = 0, last_sync = 0;
            while (writers_left > 0) {
                auto loaded = test_support::load_state_file();
                ++reads;
                if (!loaded) {
                    ++failures;
                    continue;
                }
                if (loaded->install_id != install_id) ++other_ids;
                // Each member only ever grows; seeing a smaller one means a save put an old value back.
                std::uint64_t snapshot = loaded->snapshot ? loaded->snapshot->scanned_at : 0;
                std::uint64_t sync = loaded->last_sync_at.value_or(0);
                if (snapshot < last_snapshot || sync < last_sync) ++went_back;
                last_snapshot = snapshot;
                last_sync = sync;
            }
        });
    };

    std::vector<std::thread> threads;
    threads.push_back(writer([](Stored& s, std::uint64_t round) {
        s.snapshot = Snapshot{};
        s.snapshot->scanned_at = round;
    }));
    threads.push_back(writer([](Stored& s, std::uint64_t round) { s.last_sync_at = round; }));
    threads.push_back(writer([](Stored& s, std::uint64_t round) {
        s.account = Account{"user " + std::to_string(round), std::nullopt};
    }));
    for (int i = 0; i < 3; ++i) threads.push_back(reader());
    for (auto& thread : threads) thread.join();

    EXPECT_EQ(failures, 0);
    EXPECT_EQ(other_ids, 0) << "a reader found a damaged file and replaced the install id";
    EXPECT_EQ(went_back, 0);
    EXPECT_GT(reads, 0u);

    auto last = test_support::load_state_file();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->install_id, install_id);
    ASSERT_TRUE(last->snapshot);
    EXPECT_EQ(last->snapshot->scanned_at, rounds);
    EXPECT_EQ(last->last_sync_at, rounds);
    EXPECT_EQ(last->account, (Account{"user " + std::to_string(rounds), std::nullopt}));
}

}  // namespace
}  // namespace voxtane
