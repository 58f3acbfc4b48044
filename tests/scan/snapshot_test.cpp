/*
 * Tests the JSON form of Snapshot. to_json writes every member in a fixed order, with null for
 * absent ones. read_snapshot passes text through the strict parser and then snapshot_from_json, so
 * the cases cover both the parser's rules and the reader's.
 */
#include "scan/snapshot.hpp"

#include <gtest/gtest.h>

#include "common/strict_json.hpp"

namespace voxtane {
namespace {

// A parse error comes back as the parser's own message; otherwise the reader's result is returned
// as is.
std::expected<Snapshot, std::string> read_snapshot(std::string_view text) {
    auto json = parse_json_strict(text);
    if (!json) return std::unexpected(json.error());
    return snapshot_from_json(*json);
}

// A default Snapshot has every optional member empty, written as null. scannedAt, the only member
// set here, is written last.
TEST(SnapshotWriter, WritesAllFifteenMembersInOrderWithNulls) {
    Snapshot empty;
    empty.scanned_at = 1765497600000;
    EXPECT_EQ(to_json(empty).dump(),
              R"j({"osName":null,"osVersion":null,"cpuName":null,"cpuCores":null,"cpuThreads":null,)j"
              R"j("gpuName":null,"gpuVendor":null,"gpuVramMb":null,"ramMb":null,"storageTotalMb":null,)j"
              R"j("storageFreeMb":null,"displayWidth":null,"displayHeight":null,"refreshHz":null,)j"
              R"j("scannedAt":1765497600000})j");

    // Positional initialisation follows member order, so the two counts are cores and then
    // threads. Storage free is -1 to show that a negative value is written unchanged. Writing and
    // then reading gives back an equal Snapshot.
    Snapshot full{"Linux (Debian GNU/Linux 12)",
                  "12",
                  "AMD Ryzen 7 5800X 8-Core Processor",
                  8,
                  16,
                  "AMD Radeon RX 6800 XT",
                  "AMD",
                  16384,
                  32011,
                  953869,
                  -1,
                  2560,
                  1440,
                  144,
                  7};
    auto json = to_json(full);
    EXPECT_EQ(json.dump(), R"j({"osName":"Linux (Debian GNU/Linux 12)","osVersion":"12",)j"
                           R"j("cpuName":"AMD Ryzen 7 5800X 8-Core Processor","cpuCores":8,"cpuThreads":16,)j"
                           R"j("gpuName":"AMD Radeon RX 6800 XT","gpuVendor":"AMD","gpuVramMb":16384,"ramMb":32011,)j"
                           R"j("storageTotalMb":953869,"storageFreeMb":-1,"displayWidth":2560,"displayHeight":1440,)j"
                           R"j("refreshHz":144,"scannedAt":7})j");
    EXPECT_EQ(snapshot_from_json(json), full);
}

// scannedAt must be present, non-null and fit an unsigned 64-bit count, so 2^64 fails. Numbers
// must be integer literals, so 8192.0 and 8e3 fail although both are whole. ramMb takes signed 32
// bits, so -2147483648 passes and 2147483648 fails; storage takes signed 64 bits, so 2^63 fails.
// Wrong types, repeated members and a non-object also fail.
TEST(SnapshotReader, AppliesTheStoredFileRules) {
    struct {
        const char* name;
        const char* text;
        bool accepted;
    } cases[] = {
        {"only scannedAt", R"j({"scannedAt":1})j", true},
        {"nulls are absent", R"j({"osVersion":null,"gpuName":null,"scannedAt":1})j", true},
        {"any order, unknown members skipped", R"j({"scannedAt":1,"extra":{"a":[1,2]},"ramMb":8192})j", true},
        {"negative 32-bit", R"j({"ramMb":-2147483648,"scannedAt":1})j", true},
        {"missing scannedAt", R"j({"ramMb":8192})j", false},
        {"null scannedAt", R"j({"scannedAt":null})j", false},
        {"negative scannedAt", R"j({"scannedAt":-1})j", false},
        {"scannedAt too large", R"j({"scannedAt":18446744073709551616})j", false},
        {"fractional ramMb", R"j({"ramMb":8192.0,"scannedAt":1})j", false},
        {"exponent ramMb", R"j({"ramMb":8e3,"scannedAt":1})j", false},
        {"ramMb past 32 bits", R"j({"ramMb":2147483648,"scannedAt":1})j", false},
        {"storage takes 64 bits", R"j({"storageTotalMb":2147483648,"scannedAt":1})j", true},
        {"storage past 64 bits", R"j({"storageTotalMb":9223372036854775808,"scannedAt":1})j", false},
        {"string member as number", R"j({"cpuName":5,"scannedAt":1})j", false},
        {"number member as string", R"j({"ramMb":"8192","scannedAt":1})j", false},
        {"duplicate member", R"j({"cpuName":"a","cpuName":"b","scannedAt":1})j", false},
        {"not an object", R"j([1])j", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read_snapshot(c.text).has_value(), c.accepted);
    }
}

// An unknown member is read past but not kept, so writing the snapshot again leaves it out.
TEST(SnapshotReader, DropsUnknownMembersWhenWrittenAgain) {
    auto snapshot = read_snapshot(R"j({"ramMb":8192,"favourite":"x","scannedAt":5})j");
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->ram_mb, 8192);
    EXPECT_FALSE(to_json(*snapshot).contains("favourite"));
}

}  // namespace
}  // namespace voxtane
