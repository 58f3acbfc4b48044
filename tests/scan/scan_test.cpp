#include "scan/scan.hpp"

#include <gtest/gtest.h>

#include "scan/scan_fixtures.hpp"

namespace voxtane {
namespace {

using std::nullopt;

TEST(ScanHardware, FillsSystemMembersWithoutGraphicsToolsOrDrm) {
    test_support::FakeMachine machine;
    machine.file("/proc/meminfo", "MemTotal:       16777215 kB\n");
    machine.file(
        "/proc/cpuinfo",
        "processor\t: 0\nmodel name\t:  AMD Ryzen 7 5800X 8-Core Processor  \ncore id\t: 0\nphysical id\t: 0\n\n"
        "processor\t: 1\nmodel name\t:  AMD Ryzen 7 5800X 8-Core Processor  \ncore id\t: 0\nphysical id\t: 0\n");
    machine.file("/proc/self/mounts", "/dev/sda1 / ext4 rw 0 0\n");
    machine.file("/etc/os-release", "NAME=\"Fedora Linux\"\nVERSION_ID=40\n");

    const Snapshot snapshot = scan_hardware(machine.env());
    EXPECT_EQ(snapshot.os_name, "Linux (Fedora Linux 40)");
    EXPECT_EQ(snapshot.os_version, "40");
    EXPECT_EQ(snapshot.cpu_name, "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_EQ(snapshot.cpu_threads, 2);
    EXPECT_EQ(snapshot.cpu_cores, 1);
    EXPECT_EQ(snapshot.ram_mb, 16383);
    EXPECT_TRUE(snapshot.storage_total_mb.has_value());
    EXPECT_GT(*snapshot.storage_total_mb, 0);
    EXPECT_TRUE(snapshot.storage_free_mb.has_value());
    EXPECT_EQ(snapshot.scanned_at, 1'700'000'000'000u);
    for (bool graphics_or_display_member_set :
         {snapshot.gpu_name.has_value(), snapshot.gpu_vendor.has_value(), snapshot.gpu_vram_mb.has_value(),
          snapshot.display_width.has_value(), snapshot.display_height.has_value(), snapshot.refresh_hz.has_value()})
        EXPECT_FALSE(graphics_or_display_member_set);
}

TEST(ScanHardware, BuildsTheOsLabelFromWhatIsKnown) {
    struct {
        const char* name;
        std::optional<std::string> os_release, lsb_release;
        std::string os_name;
        std::optional<std::string> os_version;
    } cases[] = {
        {"name and version", "NAME=\"Fedora Linux\"\nVERSION_ID=40\n", nullopt, "Linux (Fedora Linux 40)", "40"},
        {"name only", "NAME=\"Fedora Linux\"\n", nullopt, "Linux (Fedora Linux)", nullopt},
        {"version only", "VERSION_ID=\"12\"\n", nullopt, "Linux (unknown 12)", "12"},
        {"lsb-release only", nullopt, "DISTRIB_ID=Ubuntu\nDISTRIB_RELEASE=22.04\n", "Linux (Ubuntu 22.04)", "22.04"},
        {"neither file", nullopt, nullopt, "Linux", nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::FakeMachine machine;
        if (c.os_release) machine.file("/etc/os-release", *c.os_release);
        if (c.lsb_release) machine.file("/etc/lsb-release", *c.lsb_release);
        const Snapshot snapshot = scan_hardware(machine.env());
        EXPECT_EQ(snapshot.os_name, c.os_name);
        EXPECT_EQ(snapshot.os_version, c.os_version);
    }
}

TEST(ScanHardware, LeavesUnknowableMembersAbsent) {
    test_support::FakeMachine machine;
    machine.file("/proc/cpuinfo", "processor : 0\nmodel name :  \t \n");
    machine.file("/proc/meminfo", "MemTotal: 1023 kB\n");
    machine.file("/proc/self/mounts", "tmpfs / tmpfs rw 0 0\nproc /proc proc rw 0 0\n");
    const Snapshot snapshot = scan_hardware(machine.env());
    EXPECT_EQ(snapshot.cpu_name, nullopt);  // an all-blank brand
    EXPECT_EQ(snapshot.cpu_threads, 1);
    EXPECT_EQ(snapshot.cpu_cores, 1);
    EXPECT_EQ(snapshot.ram_mb, nullopt);  // less than one MiB
    EXPECT_EQ(snapshot.storage_total_mb, nullopt);
    EXPECT_EQ(snapshot.storage_free_mb, nullopt);

    test_support::FakeMachine bare;
    const Snapshot nothing = scan_hardware(bare.env());
    EXPECT_EQ(nothing.cpu_cores, nullopt);  // no /proc/cpuinfo at all
    EXPECT_EQ(nothing.cpu_threads, nullopt);
    EXPECT_EQ(nothing.os_name, "Linux");
}

}  // namespace
}  // namespace voxtane
