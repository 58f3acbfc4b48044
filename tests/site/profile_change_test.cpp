/*
 * Checks profile_worth_sending, which compares a fresh snapshot with the one last sent, and the
 * current time with the time of that send, to decide whether the site should get the profile
 * again. One table changes a copy of sent_snapshot() in a single way per case. A second test
 * covers having no earlier snapshot or no earlier send time.
 */
#include "site/profile_change.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace voxtane {
namespace {

// Times are in milliseconds, so hour_ms is 3,600,000.
constexpr std::uint64_t synced_at = 1'700'000'000'000;
constexpr std::uint64_t hour_ms = 60ull * 60 * 1000;

Snapshot sent_snapshot() {
    Snapshot snapshot;
    snapshot.os_name = "Debian GNU/Linux";
    snapshot.cpu_name = "Ryzen 5 5600";
    snapshot.gpu_name = "Radeon RX 6600";
    snapshot.gpu_vram_mb = 8192;
    snapshot.ram_mb = 16384;
    snapshot.storage_total_mb = 1'000'000;
    snapshot.storage_free_mb = 400'000;
    snapshot.display_width = 1920;
    snapshot.scanned_at = synced_at - 1000;
    return snapshot;
}

TEST(ProfileWorthSending, SendsWhatAGamePageCouldJudgeDifferentlyAndRenewsOnceADay) {
    // The cases place the bounds. A drop of 1023 MiB in free space is not sent, but a rise of 1024
    // MiB is. A change of scan time alone is not sent. With nothing changed, a send exactly 24
    // hours old is not renewed while one a second older is, and a clock behind the last send
    // triggers a send.
    const struct {
        const char* name;
        std::function<void(Snapshot&)> change;
        std::uint64_t now;
        bool send;
    } cases[] = {
        {"the same PC scanned again an hour later", [](Snapshot& s) { s.scanned_at += hour_ms; }, synced_at + hour_ms,
         false},
        {"free space moved by less than 1 GiB", [](Snapshot& s) { s.storage_free_mb = *s.storage_free_mb - 1023; },
         synced_at + hour_ms, false},
        {"free space moved by 1 GiB", [](Snapshot& s) { s.storage_free_mb = *s.storage_free_mb + 1024; },
         synced_at + hour_ms, true},
        {"free space no longer known", [](Snapshot& s) { s.storage_free_mb.reset(); }, synced_at + hour_ms, true},
        {"another graphics card", [](Snapshot& s) { s.gpu_name = "GeForce RTX 4070"; }, synced_at + hour_ms, true},
        {"more memory", [](Snapshot& s) { s.ram_mb = 32768; }, synced_at + hour_ms, true},
        {"a display found where none was", [](Snapshot& s) { s.display_height = 1080; }, synced_at + hour_ms, true},
        {"nothing changed, last send a day and a second old", [](Snapshot&) {}, synced_at + 24 * hour_ms + 1000, true},
        {"nothing changed, last send exactly a day old", [](Snapshot&) {}, synced_at + 24 * hour_ms, false},
        {"nothing changed, clock set back before the send", [](Snapshot&) {}, synced_at - hour_ms, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot now = sent_snapshot();
        c.change(now);
        // The baseline is a fresh sent_snapshot() in each case, so only the one change differs.
        EXPECT_EQ(profile_worth_sending(now, sent_snapshot(), synced_at, c.now), c.send);
    }
}

TEST(ProfileWorthSending, SendsWhenTheSiteHoldsNothingKnown) {
    // A state file from a version that did not keep what it sent, or a first link.
    EXPECT_TRUE(profile_worth_sending(sent_snapshot(), std::nullopt, synced_at, synced_at + hour_ms));
    // With no known send time the profile is sent even though the snapshot matches.
    EXPECT_TRUE(profile_worth_sending(sent_snapshot(), sent_snapshot(), std::nullopt, synced_at + hour_ms));
}

}  // namespace
}  // namespace voxtane
