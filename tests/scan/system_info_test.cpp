/*
 * Tests the parsers read_system_info relies on, the disk choice and the user-data filter, then
 * read_system_info itself against a FakeMachine. The cases check which mounts get measured and how
 * os-release and lsb-release combine key by key. They also check where it looks for the host's
 * release file when a sandbox or container marker is present.
 */
#include "scan/system_info.hpp"

#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "scan/host_release.hpp"
#include "scan/scan_fixtures.hpp"

namespace voxtane {
namespace {

using std::nullopt;

// MemTotal in kB times 1024 gives bytes. With no MemTotal key, or a value that is not a number,
// the total is absent.
TEST(ParseMeminfo, ConvertsKibToBytes) {
    EXPECT_EQ(parse_meminfo_total_bytes("MemTotal:       16777215 kB\nMemFree: 1 kB\n"), 16777215ull * 1024);
    EXPECT_EQ(parse_meminfo_total_bytes("MemFree:        1000 kB\n"), nullopt);
    EXPECT_EQ(parse_meminfo_total_bytes("MemTotal: many kB\n"), nullopt);
}

// CpuList holds the entry count, the first model name untouched, and the count of distinct
// physical id and core id pairs. Here the pairs are (0,0) twice, (1,0) and (1,1), so 4 entries
// give 3 cores.
TEST(ParseCpuinfo, CountsEntriesAndDistinctCorePairs) {
    const std::string two_sockets =
        "processor\t: 0\nmodel name\t:   AMD Ryzen 7 5800X 8-Core Processor  \nphysical id\t: 0\ncore id\t\t: 0\n\n"
        "processor\t: 1\nmodel name\t: other\nphysical id\t: 0\ncore id\t\t: 0\n\n"
        "processor\t: 2\nmodel name\t: other\nphysical id\t: 1\ncore id\t\t: 0\n\n"
        "processor\t: 3\nmodel name\t: other\nphysical id\t: 1\ncore id\t\t: 1\n";
    EXPECT_EQ(parse_cpuinfo(two_sockets), (CpuList{4, "   AMD Ryzen 7 5800X 8-Core Processor  ", 3}));

    // Without core id and physical id (some ARM and virtual machines) every entry is a core.
    EXPECT_EQ(parse_cpuinfo("processor : 0\nBogoMIPS : 50\n\nprocessor : 1\nBogoMIPS : 50\n"),
              (CpuList{2, nullopt, 2}));
    // An empty file gives zero counts rather than an absent list.
    EXPECT_EQ(parse_cpuinfo(""), (CpuList{0, nullopt, 0}));
}

// \040 is the octal escape for a space. The two-field line is dropped, so nine lines give eight
// entries. holds_user_data keeps the two /dev disks and an overlay at /, and drops proc, tmpfs,
// squashfs, cgroup2 and an overlay mounted elsewhere.
TEST(ParseMounts, UndoesOctalEscapesAndKeepsUserDataOnly) {
    const auto mounts = parse_mounts(
        "proc /proc proc rw 0 0\n"
        "/dev/nvme0n1p2 / ext4 rw 0 0\n"
        "/dev/sdb1 /media/My\\040Games ext4 rw 0 0\n"
        "tmpfs /run tmpfs rw 0 0\n"
        "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
        "overlay / overlay rw 0 0\n"
        "overlay /var/lib/docker/overlay2/x/merged overlay rw 0 0\n"
        "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
        "short line\n");
    ASSERT_EQ(mounts.size(), 8u);
    EXPECT_EQ(mounts[2], (MountEntry{"/dev/sdb1", "/media/My Games", "ext4"}));

    std::vector<std::string> kept;
    for (const auto& mount : mounts)
        if (holds_user_data(mount)) kept.push_back(mount.device + " " + mount.mount_point);
    EXPECT_EQ(kept, (std::vector<std::string>{"/dev/nvme0n1p2 /", "/dev/sdb1 /media/My Games", "overlay /"}));
}

// The key must match whole, so PRETTY_NAME is not NAME and VERSION is not VERSION_ID. Every quote
// is removed, so "a"b" reads ab, and a value left empty counts as absent.
TEST(ReleaseValue, RemovesEveryDoubleQuote) {
    EXPECT_EQ(release_value("NAME=\"Fedora Linux\"\nVERSION_ID=40\n", "NAME"), "Fedora Linux");
    EXPECT_EQ(release_value("PRETTY_NAME=\"X\"\nNAME=\"a\"b\"\n", "NAME"), "ab");
    EXPECT_EQ(release_value("VERSION_ID=\"40\"\n", "VERSION"), nullopt);
    EXPECT_EQ(release_value("NAME=\"\"\n", "NAME"), nullopt);
}

// The cases read DiskSpace as total, then available. The most available wins, 40 in the first
// case, and the later disk wins a tie. A zero-size disk is skipped whatever space it reports,
// while a full disk of nonzero size still counts.
TEST(ChooseDisk, TakesMostAvailableSpaceLaterOnTiesAndNeverAnEmptyDisk) {
    struct {
        const char* name;
        std::vector<DiskSpace> disks;
        std::optional<DiskSpace> expected;
    } cases[] = {
        {"most available", {{100, 10}, {50, 40}, {200, 30}}, DiskSpace{50, 40}},
        {"tie: the later one", {{100, 40}, {300, 40}}, DiskSpace{300, 40}},
        {"zero size never chosen", {{0, 0}}, nullopt},
        {"zero size skipped even with space", {{0, 99}, {10, 1}}, DiskSpace{10, 1}},
        {"full disk is still a disk", {{10, 0}}, DiskSpace{10, 0}},
        {"none", {}, nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(choose_disk(c.disks), c.expected);
    }
}

// The /dev/sda1 line at / is measured on the fake root and the tmpfs line is filtered out. /gone
// does not exist below the root, so one disk remains, with a total of f_frsize times f_blocks.
TEST(ReadSystemInfo, ReadsFilesBelowTheRootAndStatsUserDataMounts) {
    test_support::FakeMachine machine;
    machine.file("/proc/meminfo", "MemTotal:       8000000 kB\n");
    machine.file("/proc/cpuinfo", "processor : 0\nmodel name : Test CPU\n");
    machine.file("/proc/self/mounts",
                 "/dev/sda1 / ext4 rw 0 0\ntmpfs /tmp tmpfs rw 0 0\n/dev/sdb1 /gone ext4 rw 0 0\n");
    machine.file("/etc/lsb-release", "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=22.04\n");
    const auto env = machine.env();

    const auto info = read_system_info(env);
    EXPECT_EQ(info.total_memory_bytes, 8000000ull * 1024);
    // The model name keeps the space after the colon; only the count of entries gives threads and
    // cores here.
    EXPECT_EQ(info.cpus, (CpuList{1, " Test CPU", 1}));
    EXPECT_EQ(info.distribution_name, "Ubuntu");
    EXPECT_EQ(info.distribution_version, "22.04");

    // "/" is the fake root itself; the missing /gone cannot be measured and is left out.
    struct statvfs root_space {};
    ASSERT_EQ(statvfs(env.root.c_str(), &root_space), 0);
    ASSERT_EQ(info.disks.size(), 1u);
    EXPECT_EQ(info.disks[0].total_bytes, std::uint64_t{root_space.f_frsize} * root_space.f_blocks);
}

// The name comes from os-release, but the version comes from lsb-release because os-release has no
// VERSION_ID: each key falls back on its own. A machine with no files knows nothing, not even a
// disk.
TEST(ReadSystemInfo, PrefersOsReleaseKeyByKeyAndKnowsNothingWithoutFiles) {
    test_support::FakeMachine machine;
    machine.file("/etc/os-release", "NAME=\"Fedora Linux\"\n");
    machine.file("/etc/lsb-release", "DISTRIB_ID=Other\nDISTRIB_RELEASE=9\n");
    auto info = read_system_info(machine.env());
    EXPECT_EQ(info.distribution_name, "Fedora Linux");
    EXPECT_EQ(info.distribution_version, "9");

    test_support::FakeMachine empty;
    info = read_system_info(empty.env());
    EXPECT_EQ(info.total_memory_bytes, nullopt);
    EXPECT_EQ(info.cpus, nullopt);
    EXPECT_TRUE(info.disks.empty());
    EXPECT_EQ(info.distribution_name, nullopt);
    EXPECT_EQ(info.distribution_version, nullopt);
}

// A marker file (/.flatpak-info, /run/.toolboxenv or /run/.containerenv) makes the reader look
// under /run/host; without one, /run/host is ignored. /run/host/os-release is read before
// /run/host/etc/os-release, and /run/host/usr/lib/os-release is used too. The host file is taken
// whole, so a missing version stays absent. A missing or non-text host file falls back to the
// sandbox's own, and one naming nothing passes to the next.
TEST(ReadSystemInfo, NamesTheHostsSystemFromASandboxOrAContainer) {
    using Files = std::vector<std::pair<std::string, std::string>>;
    const std::string runtime = "NAME=\"GNOME\"\nVERSION_ID=\"50\"\n";
    struct {
        const char* name;
        Files files;
        Distribution expected;
    } cases[] = {
        {"flatpak: the host's file at the top of /run/host",
         {{"/.flatpak-info", "[Application]\n"},
          {"/etc/os-release", runtime},
          {"/usr/lib/os-release", runtime},
          {"/run/host/os-release", "NAME=\"Fedora Linux\"\nVERSION_ID=41\n"}},
         {"Fedora Linux", "41"}},
        {"toolbox: the host's root under /run/host",
         {{"/run/.toolboxenv", ""},
          {"/etc/os-release", "NAME=\"Fedora Linux\"\nVERSION_ID=40\n"},
          {"/run/host/etc/os-release", "NAME=\"Bazzite\"\nVERSION_ID=\"41\"\n"}},
         {"Bazzite", "41"}},
        {"distrobox: only the host's /usr/lib/os-release",
         {{"/run/.containerenv", "engine=\"podman-5.2\"\n"},
          {"/etc/os-release", "NAME=Ubuntu\nVERSION_ID=24.04\n"},
          {"/run/host/usr/lib/os-release", "NAME=\"SteamOS\"\nVERSION_ID=3.6\n"}},
         {"SteamOS", "3.6"}},
        {"a host without a version is not given the runtime's",
         {{"/.flatpak-info", ""},
          {"/etc/os-release", runtime},
          {"/run/host/os-release", "NAME=\"Arch Linux\"\nBUILD_ID=rolling\n"}},
         {"Arch Linux", nullopt}},
        {"plain host: /run/host is not looked at without a marker",
         {{"/etc/os-release", "NAME=Debian\nVERSION_ID=12\n"}, {"/run/host/os-release", "NAME=Other\n"}},
         {"Debian", "12"}},
        {"a podman container without the host's root is a host of its own",
         {{"/run/.containerenv", ""}, {"/etc/os-release", "NAME=Alpine\nVERSION_ID=3.20\n"}},
         {"Alpine", "3.20"}},
        {"missing host file: the sandbox's own, as outside",
         {{"/.flatpak-info", ""}, {"/etc/os-release", runtime}},
         {"GNOME", "50"}},
        {"damaged host file: not text",
         {{"/.flatpak-info", ""}, {"/etc/os-release", runtime}, {"/run/host/os-release", "NAME=\xff\xfe\n"}},
         {"GNOME", "50"}},
        {"damaged host file: names nothing, so the next one is read",
         {{"/run/.toolboxenv", ""},
          {"/etc/os-release", runtime},
          {"/run/host/os-release", "\n\n"},
          {"/run/host/etc/os-release", "NAME=\"Fedora Linux\"\nVERSION_ID=41\n"}},
         {"Fedora Linux", "41"}},
    };
    // Every file exists before env() is called, since env() detects placement from the root.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::FakeMachine machine;
        for (const auto& [path, content] : c.files) machine.file(path, content);
        const auto info = read_system_info(machine.env());
        EXPECT_EQ(std::pair(info.distribution_name, info.distribution_version),
                  std::pair(c.expected.name, c.expected.version));
    }
}

}  // namespace
}  // namespace voxtane
