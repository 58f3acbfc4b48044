#pragma once
// Memory, processors, disks and the distribution, read from /proc and /etc
// below the scan's root. The parsers are pure; `read_system_info` reads the files.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scan/scan_env.hpp"

namespace voxtane {

struct CpuList {
    std::size_t logical_count = 0;
    std::optional<std::string> first_brand;  // "model name" of the first processor, as written
    std::uint32_t physical_cores = 0;
    friend bool operator==(const CpuList&, const CpuList&) = default;
};

struct MountEntry {
    std::string device;
    std::string mount_point;
    std::string type;
    friend bool operator==(const MountEntry&, const MountEntry&) = default;
};

struct DiskSpace {
    std::uint64_t total_bytes = 0;
    std::uint64_t available_bytes = 0;  // to unprivileged users
    friend bool operator==(const DiskSpace&, const DiskSpace&) = default;
};

struct SystemInfo {
    std::optional<std::uint64_t> total_memory_bytes;
    std::optional<CpuList> cpus;  // absent when /proc/cpuinfo cannot be read
    std::vector<DiskSpace> disks;
    std::optional<std::string> distribution_name;
    std::optional<std::string> distribution_version;
};

// `MemTotal` of /proc/meminfo, in bytes.
[[nodiscard]] std::optional<std::uint64_t> parse_meminfo_total_bytes(std::string_view meminfo);
// Processor entries; cores are the distinct (core id, physical id) pairs, or the
// entry count when no entry carries both.
[[nodiscard]] CpuList parse_cpuinfo(std::string_view cpuinfo);
// The lines of /proc/self/mounts, with the kernel's octal escapes undone.
[[nodiscard]] std::vector<MountEntry> parse_mounts(std::string_view mounts);
// Filesystems where the user's files live: those on block devices, and the
// overlay root of a container. Pseudo and image filesystems are not.
[[nodiscard]] bool holds_user_data(const MountEntry& mount);
// A KEY=value line of os-release or lsb-release, every double quote removed; nothing when empty.
[[nodiscard]] std::optional<std::string> release_value(std::string_view text, std::string_view key);
// The disk with the most available space among those with a size; the later one on a tie.
[[nodiscard]] std::optional<DiskSpace> choose_disk(const std::vector<DiskSpace>& disks);

[[nodiscard]] SystemInfo read_system_info(const ScanEnv& env);

}  // namespace voxtane
