/*
 * Checks the three steps of naming an AMD card from its kernel ids. The steps are turning the id
 * list's text into the name for one device and revision, building the ordered places that list may
 * live under the scan's root, and reading the first place that can be read. The parse cases use a
 * recorded list plus hand-written lines for each edge case. The path and read cases change only
 * the data-folder setting of one machine's environment.
 */
#include "scan/amdgpu_ids.hpp"

#include <gtest/gtest.h>

#include "scan/scan_fixtures.hpp"

namespace voxtane {
namespace {

using std::nullopt;
using test_support::FakeMachine;
using test_support::recorded;

// Each case pairs a device id and revision with the name expected, where nullopt means no line
// matches. The Raven Ridge pair shows the first of two matching lines wins. The empty-name case
// shows a line with nothing after the second comma is passed over for a later line rather than
// returned. The last case shows control and direction characters, and the trailing carriage
// return, are dropped from the name.
TEST(AmdgpuIdsName, MatchesDeviceAndRevisionOfTheFirstLine) {
    const std::string ids = recorded("amdgpu.ids");
    struct {
        const char* name;
        std::string text;
        std::uint32_t device_id, revision;
        std::optional<std::string> expected;
    } cases[] = {
        {"Steam Deck", ids, 0x163F, 0xAE, "AMD Custom GPU 0405"},
        {"RX 6600", ids, 0x73FF, 0xC7, "AMD Radeon RX 6600"},
        {"RX 6600M, same device", ids, 0x73FF, 0xC3, "AMD Radeon RX 6600M"},
        {"Raven Ridge APU", ids, 0x15DD, 0xC8, "AMD Radeon Vega 8 Graphics"},
        {"two lines for one card: the first", ids, 0x15D8, 0x91, "AMD Radeon Vega 3 Graphics"},
        {"a revision the list does not have", ids, 0x73FF, 0xC5, nullopt},
        {"a Phoenix APU, newer than the list", ids, 0x15BF, 0xC4, nullopt},
        {"the revision of another device", ids, 0x163F, 0xC7, nullopt},
        {"lower-case digits", "73ff,\tc7,\tAMD Radeon RX 6600\n", 0x73FF, 0xC7, "AMD Radeon RX 6600"},
        {"a comment is no line", "# 163F,\tAE,\tAMD Custom GPU 0405\n", 0x163F, 0xAE, nullopt},
        {"the version line is no line", "1.0.0\n", 0x1, 0x0, nullopt},
        {"one comma only", "163F,\tAE AMD Custom GPU 0405\n", 0x163F, 0xAE, nullopt},
        {"an empty name: a later line", "163F,\tAE,\t\n163F,\tAE,\tAMD Custom GPU 0405\n", 0x163F, 0xAE,
         "AMD Custom GPU 0405"},
        {"control and direction characters removed", "163F,\tAE,\tAMD \u202ECustom GPU\x1b 0405\r\n", 0x163F, 0xAE,
         "AMD Custom GPU 0405"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(amdgpu_ids_name(c.text, c.device_id, c.revision), c.expected);
    }
}

TEST(AmdgpuIdsPaths, SystemFileFirstThenEachAbsoluteDataFolderBelowTheRoot) {
    FakeMachine machine;
    ScanEnv env = machine.env();
    // below maps an absolute path onto the machine's root, so the expected paths are built the
    // same way as the ones amdgpu_ids_paths returns for this env.
    const auto below = [&](const char* path) { return env.file(path); };
    struct {
        const char* name;
        std::string data_dirs;
        std::vector<std::filesystem::path> expected;
    } cases[] = {
        {"unset: the default folders",
         "",
         {below("/usr/share/libdrm/amdgpu.ids"), below("/usr/local/share/libdrm/amdgpu.ids"),
          below("/usr/share/libdrm/amdgpu.ids")}},
        {"a desktop session's folders",
         "/usr/share/gnome:/usr/local/share/:/var/lib/flatpak/exports/share",
         {below("/usr/share/libdrm/amdgpu.ids"), below("/usr/share/gnome/libdrm/amdgpu.ids"),
          below("/usr/local/share/libdrm/amdgpu.ids"), below("/var/lib/flatpak/exports/share/libdrm/amdgpu.ids")}},
        {"empty and relative entries skipped",
         "::share:./x:/opt/share",
         {below("/usr/share/libdrm/amdgpu.ids"), below("/opt/share/libdrm/amdgpu.ids")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same env is reused, so each case overwrites the previous data_dirs; an empty string
        // stands for an unset setting.
        env.data_dirs = c.data_dirs;
        EXPECT_EQ(amdgpu_ids_paths(env), c.expected);
    }
}

TEST(ReadAmdgpuIds, TakesTheFirstFileThatCanBeRead) {
    const std::string system_line = "163F,\tAE,\tfrom the system folder\n";
    const std::string data_line = "163F,\tAE,\tfrom a data folder\n";
    {
        FakeMachine machine;
        machine.file("/usr/share/libdrm/amdgpu.ids", system_line);
        machine.file("/opt/share/libdrm/amdgpu.ids", data_line);
        ScanEnv env = machine.env();
        env.data_dirs = "/opt/share";
        // Both files exist, and the system file wins even though /opt/share is the only data
        // folder named.
        EXPECT_EQ(read_amdgpu_ids(env), system_line);
    }
    {
        FakeMachine machine;
        machine.file("/opt/b/libdrm/amdgpu.ids", data_line);
        // A folder in the place of the file cannot be read: the next place is tried.
        machine.file("/opt/a/libdrm/amdgpu.ids/README", "not the file\n");
        ScanEnv env = machine.env();
        env.data_dirs = "/opt/a:/opt/b";
        EXPECT_EQ(read_amdgpu_ids(env), data_line);
    }
    {
        FakeMachine machine;
        ScanEnv env = machine.env();
        env.data_dirs = "/opt/a";
        // No file anywhere gives nullopt, so callers can tell a missing list from an empty one.
        EXPECT_EQ(read_amdgpu_ids(env), nullopt);
    }
}

}  // namespace
}  // namespace voxtane
