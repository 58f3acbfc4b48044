/*
 * Runs scan_hardware against FakeMachine setups and checks the Snapshot it returns. The cases
 * cover system members from fake /proc and /etc files, the OS label, members left absent when
 * nothing can be known, which mounts give storage, and how the graphics and display probes are
 * scheduled. Scheduling is judged from the real-time start and end each fake tool logs. Two tools
 * overlapped when each started before the other ended, and one followed another when it started at
 * or after the other's end.
 */
#include "scan/scan.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "scan/scan_fixtures.hpp"

namespace voxtane {
namespace {

using std::nullopt;
using test_support::recorded;

// With no tools and no DRM card, every graphics and display member stays empty. Both cpuinfo
// entries share physical id 0 and core id 0, so two threads make one core, and the brand loses its
// outer spaces.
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
    // The label is "Linux (", the name, a space and the version, then ")"; os_version holds the
    // version alone.
    EXPECT_EQ(snapshot.os_name, "Linux (Fedora Linux 40)");
    EXPECT_EQ(snapshot.os_version, "40");
    EXPECT_EQ(snapshot.cpu_name, "AMD Ryzen 7 5800X 8-Core Processor");
    EXPECT_EQ(snapshot.cpu_threads, 2);
    EXPECT_EQ(snapshot.cpu_cores, 1);
    // 16777215 kB is one KiB short of 16 GiB, about 16383.999 MiB, and comes out as 16383, so the
    // value is rounded down.
    EXPECT_EQ(snapshot.ram_mb, 16383);
    EXPECT_TRUE(snapshot.storage_total_mb.has_value());
    EXPECT_GT(*snapshot.storage_total_mb, 0);
    EXPECT_TRUE(snapshot.storage_free_mb.has_value());
    // The fixed clock value returned by FakeMachine::env().
    EXPECT_EQ(snapshot.scanned_at, 1'700'000'000'000u);
    for (bool graphics_or_display_member_set :
         {snapshot.gpu_name.has_value(), snapshot.gpu_vendor.has_value(), snapshot.gpu_vram_mb.has_value(),
          snapshot.display_width.has_value(), snapshot.display_height.has_value(), snapshot.refresh_hz.has_value()})
        EXPECT_FALSE(graphics_or_display_member_set);
}

// Without a name the label says "unknown", and with neither file it is plain "Linux". When
// os-release is missing, lsb-release's DISTRIB_ID and DISTRIB_RELEASE fill in. Quotes around a
// version are dropped.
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
        // Each release file is written only when the case gives it, so absent means the file does
        // not exist.
        if (c.os_release) machine.file("/etc/os-release", *c.os_release);
        if (c.lsb_release) machine.file("/etc/lsb-release", *c.lsb_release);
        const Snapshot snapshot = scan_hardware(machine.env());
        EXPECT_EQ(snapshot.os_name, c.os_name);
        EXPECT_EQ(snapshot.os_version, c.os_version);
    }
}

// A blank brand counts as no brand, and 1023 kB is under one MiB, so memory is absent rather than
// zero. A tmpfs root with proc beside it offers no disk. One processor entry without core ids
// still counts as one core and one thread.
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

    // Without any cpuinfo the counts are absent, unlike a file with no cores, and the label falls
    // back to "Linux".
    test_support::FakeMachine bare;
    const Snapshot nothing = scan_hardware(bare.env());
    EXPECT_EQ(nothing.cpu_cores, nullopt);  // no /proc/cpuinfo at all
    EXPECT_EQ(nothing.cpu_threads, nullopt);
    EXPECT_EQ(nothing.os_name, "Linux");
}

// "/" need not be a mount point: a chroot's /proc/self/mounts lists only what
// was mounted inside it, which may be no disk at all.
TEST(ScanHardware, GivesStorageOnlyWhenAMountedDiskQualifies) {
    // Only kernel file systems give no storage; a disk mounted below / counts, and so does an
    // overlay root.
    struct {
        const char* name;
        std::string mounts;
        bool storage;
    } cases[] = {
        {"a chroot holding only the kernel's file systems",
         "proc /proc proc rw 0 0\nsysfs /sys sysfs rw 0 0\nudev /dev devtmpfs rw 0 0\n"
         "devpts /dev/pts devpts rw 0 0\nshm /dev/shm tmpfs rw 0 0\ntmp /tmp tmpfs rw 0 0\n",
         false},
        {"a chroot with a disk mounted inside it", "proc /proc proc rw 0 0\n/dev/vda /var/cache ext4 rw 0 0\n", true},
        {"a container on an overlay root", "overlay / overlay rw 0 0\nproc /proc proc rw 0 0\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::FakeMachine machine;
        machine.file("/proc/self/mounts", c.mounts);
        // Makes /var/cache exist below the fake root, so the disk listed there can be measured;
        // cases that mount nothing there ignore it.
        machine.file("/var/cache/.keep", "");
        const Snapshot snapshot = scan_hardware(machine.env());
        EXPECT_EQ(snapshot.storage_total_mb.has_value(), c.storage);
        EXPECT_EQ(snapshot.storage_free_mb.has_value(), c.storage);
    }
}

// This is the same clock as the fake tools' date +%s%N, so times taken here compare directly with
// the ones in times.log.
std::int64_t realtime_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The scan's per-tool limit in nanoseconds, to compare with the logged times.
constexpr std::int64_t tool_limit_ns = std::chrono::nanoseconds(tool_time_limit).count();

// A Vulkan listing that names only a CPU device, and one line in lspci's machine-readable form.
// The first scheduling case gets no GPU name from the former and takes its name from the latter.
const std::string llvmpipe_vulkan = "deviceType = PHYSICAL_DEVICE_TYPE_CPU\ndeviceName = llvmpipe (LLVM 15)\n";
const std::string matrox_pci =
    R"(01:00.0 "VGA compatible controller" "Matrox Electronics Systems Ltd." "Millennium P650 PCIe" -p00 "" "")";

// Each case lists the tools that must have run, pairs that must overlap and pairs whose second
// member starts only after the first ends. Without nvidia-smi, glxinfo, vulkaninfo and xrandr
// start together, and lspci waits for both graphics probes. When nvidia-smi answers, only it and
// xrandr run. When it answers nothing useful, glxinfo and vulkaninfo wait for it, and lspci never
// runs because the recordings already give a name.
TEST(ScanHardware, StartsEveryProbeThatWaitsForNoOther) {
    using Pair = std::pair<std::string, std::string>;
    struct {
        const char* name;
        std::string card_vendor;  // empty: no DRM card
        std::optional<std::string> nvidia_output;
        std::string glxinfo_output, vulkaninfo_output;
        std::vector<std::string> ran;
        std::vector<Pair> side_by_side;
        std::vector<Pair> one_after_the_other;
        std::optional<std::string> gpu_name;
    } cases[] = {
        {"no NVIDIA card and no name from OpenGL or Vulkan",
         "0x102b",
         std::nullopt,
         recorded("glxinfo-llvmpipe.txt"),
         llvmpipe_vulkan,
         {"glxinfo", "vulkaninfo", "lspci", "xrandr"},
         {{"glxinfo", "vulkaninfo"}, {"glxinfo", "xrandr"}, {"vulkaninfo", "xrandr"}},
         {{"glxinfo", "lspci"}, {"vulkaninfo", "lspci"}},
         "Matrox Millennium P650 PCIe"},
        {"the NVIDIA tool answers",
         "0x10de",
         "NVIDIA GeForce RTX 3080, 10240\n",
         recorded("glxinfo-amd.txt"),
         recorded("vulkaninfo-hybrid.txt"),
         {"nvidia-smi", "xrandr"},
         {{"nvidia-smi", "xrandr"}},
         {},
         "NVIDIA GeForce RTX 3080"},
        {"the NVIDIA tool is asked and does not answer",
         "",
         "No devices were found\n",
         recorded("glxinfo-amd.txt"),
         recorded("vulkaninfo-hybrid.txt"),
         {"nvidia-smi", "glxinfo", "vulkaninfo", "xrandr"},
         {{"glxinfo", "vulkaninfo"}, {"nvidia-smi", "xrandr"}},
         {{"nvidia-smi", "glxinfo"}, {"nvidia-smi", "vulkaninfo"}},
         "NVIDIA GeForce RTX 3050 Ti Laptop GPU"},
    };
    // Long enough that tools run one after the other cannot seem to overlap.
    constexpr double tool_seconds = 0.3;
    // nvidia-smi exists only when the case gives its output. Every probe sleeps tool_seconds, so
    // overlap or waiting shows clearly in the timestamps.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::FakeMachine machine;
        // An empty vendor means no DRM card file at all.
        if (!c.card_vendor.empty()) machine.file("/sys/class/drm/card0/device/vendor", c.card_vendor + "\n");
        if (c.nvidia_output) machine.tool("nvidia-smi", *c.nvidia_output, 0, tool_seconds);
        machine.tool("glxinfo", c.glxinfo_output, 0, tool_seconds);
        machine.tool("vulkaninfo", c.vulkaninfo_output, 0, tool_seconds);
        machine.tool("lspci", matrox_pci, 0, tool_seconds);
        machine.tool("xrandr", recorded("xrandr-two-outputs.txt"), 0, tool_seconds);

        const Snapshot snapshot = scan_hardware(machine.env());
        EXPECT_EQ(snapshot.gpu_name, c.gpu_name);
        EXPECT_EQ(snapshot.display_width, 2560);

        // runs() is a map, so ran comes out sorted by name and the expected list is sorted to
        // match. Every tool that started must also have ended, so the scan killed none.
        const auto runs = machine.runs();
        std::vector<std::string> ran;
        for (const auto& [tool, run] : runs) {
            ran.push_back(tool);
            EXPECT_TRUE(run.end_ns.has_value()) << tool;
        }
        auto expected_ran = c.ran;
        std::sort(expected_ran.begin(), expected_ran.end());
        ASSERT_EQ(ran, expected_ran);
        for (const auto& [a, b] : c.side_by_side) {
            const auto &first = runs.at(a), &second = runs.at(b);
            // The intervals overlap only when each starts before the other ends.
            EXPECT_TRUE(first.start_ns < *second.end_ns && second.start_ns < *first.end_ns)
                << a << " and " << b << " did not run at the same time";
        }
        // LE lets the later tool start in the very nanosecond the earlier one ended.
        for (const auto& [earlier, later] : c.one_after_the_other)
            EXPECT_LE(*runs.at(earlier).end_ns, runs.at(later).start_ns)
                << later << " started before " << earlier << " ended";
    }
}

// One tool sleeps 300 s, so only the scan's limit ends it. When xrandr hangs, glxinfo and
// vulkaninfo run together for 1.2 s and then lspci for 1.2 s more, about 2.4 s in all. When
// glxinfo hangs, xrandr takes 2.0 s. Either way the other branch must end before the hanging
// tool's start plus the limit.
TEST(ScanHardware, AToolThatHangsHoldsUpOnlyItsOwnBranch) {
    struct {
        const char* name;
        std::string hanging;
        double glxinfo_seconds, vulkaninfo_seconds, lspci_seconds, xrandr_seconds;
        std::string other_branch_last_tool;
        std::optional<std::string> gpu_name;
        std::optional<std::int32_t> display_width;
    } cases[] = {
        // The display falls back to the DRM connector once xrandr is killed.
        {"the display tool hangs", "xrandr", 1.2, 1.2, 1.2, 0, "lspci", "Matrox Millennium P650 PCIe", 1366},
        // Vulkan says nothing, so the graphics branch waits for OpenGL's limit and then the PCI listing.
        {"the OpenGL tool hangs", "glxinfo", 0, 0, 0, 2.0, "xrandr", "Matrox Millennium P650 PCIe", 2560},
    };
    constexpr double forever = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::FakeMachine machine;
        // A DRM card and a connected eDP connector with one 1366x768 mode give the display a
        // fallback once xrandr is killed.
        machine.file("/sys/class/drm/card0/device/vendor", "0x102b\n");
        machine.file("/sys/class/drm/card0-eDP-1/status", "connected\n");
        machine.file("/sys/class/drm/card0-eDP-1/modes", "1366x768\n");
        // Only the tool the case names gets the forever duration; the rest keep their own.
        auto seconds = [&](const std::string& tool, double usual) { return tool == c.hanging ? forever : usual; };
        machine.tool("glxinfo", recorded("glxinfo-llvmpipe.txt"), 0, seconds("glxinfo", c.glxinfo_seconds));
        machine.tool("vulkaninfo", llvmpipe_vulkan, 0, seconds("vulkaninfo", c.vulkaninfo_seconds));
        machine.tool("lspci", matrox_pci, 0, seconds("lspci", c.lspci_seconds));
        machine.tool("xrandr", recorded("xrandr-two-outputs.txt"), 0, seconds("xrandr", c.xrandr_seconds));

        // Taken in the fake tools' clock, so the total can be set against tool_limit_ns.
        const auto started = realtime_ns();
        const Snapshot snapshot = scan_hardware(machine.env());
        const auto answered = realtime_ns();

        EXPECT_EQ(snapshot.gpu_name, c.gpu_name);
        EXPECT_EQ(snapshot.display_width, c.display_width);
        const auto runs = machine.runs();
        ASSERT_TRUE(runs.count(c.hanging) && runs.count(c.other_branch_last_tool));
        // Killed during its sleep, the hanging tool never logged an end.
        EXPECT_FALSE(runs.at(c.hanging).end_ns.has_value());
        // The other branch finished inside the hanging tool's time, not after it.
        const auto& other = runs.at(c.other_branch_last_tool);
        ASSERT_TRUE(other.end_ns.has_value());
        EXPECT_LT(*other.end_ns, runs.at(c.hanging).start_ns + tool_limit_ns);
        // The answer comes at the hanging tool's limit, not at that limit plus the
        // other branch's two seconds and more; the margin is for a busy machine.
        EXPECT_LT(answered - started, tool_limit_ns + 1'500'000'000)
            << "the scan took " << (answered - started) / 1'000'000 << " ms";
    }
}

}  // namespace
}  // namespace voxtane
