/*
 * Reads memory size, processors, the filesystems holding user data and the distribution from files
 * below the scan's root, and parses them with pure helpers. read_system_info reads /proc/meminfo,
 * /proc/cpuinfo and /proc/self/mounts, keeps the mounts holds_user_data accepts and measures each
 * with statvfs. It takes the distribution from read_host_distribution, or else from
 * /etc/os-release, falling back to /etc/lsb-release one key at a time. A file that cannot be read
 * leaves its fields empty.
 */
#include "scan/system_info.hpp"

#include <sys/statvfs.h>

#include <array>
#include <set>
#include <utility>

#include "scan/host_release.hpp"
#include "scan/read_trimmed.hpp"
#include "scan/text_parsing.hpp"

namespace voxtane {

using namespace scan_text;

namespace {

// "key<tabs>: value" of /proc/cpuinfo.
std::optional<std::pair<std::string_view, std::string_view>> key_and_value(std::string_view line) {
    // Splits at the first colon, so a value that itself holds colons stays whole; the key is
    // trimmed, the value is returned untrimmed.
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::pair{trim(line.substr(0, colon)), line.substr(colon + 1)};
}

// Spaces, tabs, line feeds and backslashes in mount points are written as \ooo.
std::string unescape_octal(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash; a backslash not followed by three octal
        // digits is copied as it is.
        if (field[i] == '\\' && i + 3 < field.size()) {
            auto digits = field.substr(i + 1, 3);
            bool octal = digits.size() == 3;
            for (char c : digits) octal = octal && c >= '0' && c <= '7';
            if (octal) {
                // "\040" gives 0*64 + 4*8 + 0 = 32, a space, so "/mnt/my\040disk" becomes "/mnt/my
                // disk".
                out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::optional<DiskSpace> disk_space(const std::filesystem::path& mount_point) {
    struct statvfs info {};
    if (::statvfs(mount_point.c_str(), &info) != 0) return std::nullopt;
    // Both counts are in units of f_frsize; f_bavail counts the blocks unprivileged users may
    // still fill, not all free blocks.
    const std::uint64_t block = info.f_frsize;
    return DiskSpace{block * info.f_blocks, block * info.f_bavail};
}

}  // namespace

std::optional<std::uint64_t> parse_meminfo_total_bytes(std::string_view meminfo) {
    constexpr std::string_view label = "MemTotal:";
    for (auto line : split_lines(meminfo)) {
        if (!line.starts_with(label)) continue;
        auto words = split_whitespace(line.substr(label.size()));
        // Only the first MemTotal line is looked at; if it has no number the answer is nothing,
        // without searching further.
        if (words.empty()) return std::nullopt;
        auto kib = parse_uint64(words.front());
        // The guard keeps the multiplication from wrapping; the unit word is not checked.
        // "MemTotal: 16318460 kB" gives 16318460 * 1024 = 16710103040 bytes.
        if (!kib || *kib > UINT64_MAX / 1024) return std::nullopt;
        return *kib * 1024;
    }
    return std::nullopt;
}

CpuList parse_cpuinfo(std::string_view cpuinfo) {
    CpuList list;
    // Distinct (core id, physical id) pairs: two logical CPUs both on core 0 of package 0 count as
    // one core.
    std::set<std::pair<std::string, std::string>> cores;
    // Fields of the processor entry being read.
    bool in_entry = false;
    // Plain strings with flags: g++ 12 warns falsely about optional strings reset in a loop.
    std::string core_id, physical_id;
    bool has_core_id = false, has_physical_id = false;
    // An entry adds a core only when it carried both ids; the flags are cleared so the next entry
    // starts empty.
    auto close_entry = [&] {
        if (in_entry && has_core_id && has_physical_id) cores.emplace(core_id, physical_id);
        in_entry = has_core_id = has_physical_id = false;
    };
    for (auto line : split_lines(cpuinfo)) {
        auto field = key_and_value(line);
        if (!field) {
            // A blank line ends an entry; other lines without a colon are skipped.
            if (trim(line).empty()) close_entry();
            continue;
        }
        auto [key, value] = *field;
        if (key == "processor") {
            close_entry();
            in_entry = true;
            ++list.logical_count;
        } else if (!in_entry) {
            // Fields before the first "processor" line belong to no entry and are ignored.
            continue;
        } else if (key == "model name" && list.logical_count == 1 && !list.first_brand) {
            list.first_brand = std::string(value);
        } else if (key == "core id") {
            core_id = trim(value);
            has_core_id = true;
        } else if (key == "physical id") {
            physical_id = trim(value);
            has_physical_id = true;
        }
    }
    close_entry();
    // With eight entries naming core ids 0 to 3 twice each on package 0, this gives 4; if no entry
    // carries both ids it falls back to the entry count, 8.
    list.physical_cores = static_cast<std::uint32_t>(cores.empty() ? list.logical_count : cores.size());
    return list;
}

std::vector<MountEntry> parse_mounts(std::string_view mounts) {
    std::vector<MountEntry> entries;
    for (auto line : split_lines(mounts)) {
        auto fields = split_whitespace(line);
        // Lines with fewer than three fields are skipped; only the device and mount point are
        // unescaped, the type is kept as written.
        if (fields.size() < 3) continue;
        entries.push_back({unescape_octal(fields[0]), unescape_octal(fields[1]), std::string(fields[2])});
    }
    return entries;
}

bool holds_user_data(const MountEntry& mount) {
    // An overlay counts only as the root of a container; any other overlay does not.
    if (mount.type == "overlay") return mount.mount_point == "/";
    // Loop devices carry read-only images (snaps) and memory-backed filesystems hold no user files.
    constexpr std::array not_user_data{"squashfs", "tmpfs",   "devtmpfs", "ramfs",   "proc", "sysfs",
                                       "cgroup",   "cgroup2", "devpts",   "iso9660", "udf"};
    for (std::string_view type : not_user_data)
        if (mount.type == type) return false;
    // Otherwise the source must be a /dev/ path: /dev/nvme0n1p2 on /home is kept, a network source
    // such as server:/export is not.
    return mount.device.starts_with("/dev/");
}

std::optional<std::string> release_value(std::string_view text, std::string_view key) {
    for (auto line : split_lines(text)) {
        // The key must be followed directly by "=", so looking up VERSION skips a VERSION_ID=
        // line.
        if (!line.starts_with(key) || line.substr(key.size(), 1) != "=") continue;
        std::string value;
        // Quotes are dropped wherever they stand: NAME="Fedora Linux" gives Fedora Linux; single
        // quotes and backslashes stay.
        for (char c : line.substr(key.size() + 1))
            if (c != '"') value += c;
        // An empty value on the first matching line gives nothing, without looking at later lines.
        if (value.empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<DiskSpace> choose_disk(const std::vector<DiskSpace>& disks) {
    std::optional<DiskSpace> chosen;
    for (const auto& disk : disks) {
        // Filesystems reporting no size are skipped; with `>=`, disks with 10, 20 and 20 available
        // give the third.
        if (disk.total_bytes == 0) continue;
        if (!chosen || disk.available_bytes >= chosen->available_bytes) chosen = disk;
    }
    return chosen;
}

SystemInfo read_system_info(const ScanEnv& env) {
    SystemInfo info;
    if (auto meminfo = read_text(env.file("/proc/meminfo")))
        info.total_memory_bytes = parse_meminfo_total_bytes(*meminfo);
    if (auto cpuinfo = read_text(env.file("/proc/cpuinfo"), max_proc_table_bytes)) info.cpus = parse_cpuinfo(*cpuinfo);
    if (auto mounts = read_text(env.file("/proc/self/mounts"), max_proc_table_bytes)) {
        for (const auto& mount : parse_mounts(*mounts)) {
            if (!holds_user_data(mount)) continue;
            // The mount point is placed below the root before statvfs; a mount that statvfs fails
            // on is left out.
            if (auto space = disk_space(env.file(mount.mount_point))) info.disks.push_back(*space);
        }
    }
    // When the host's distribution is known, the /etc release files below the root are not read.
    if (auto host = read_host_distribution(env)) {
        info.distribution_name = std::move(host->name);
        info.distribution_version = std::move(host->version);
        return info;
    }
    auto os_release = read_text(env.file("/etc/os-release"));
    auto lsb_release = read_text(env.file("/etc/lsb-release"));
    // Each key is taken from os-release when it has a non-empty value there, else from
    // lsb-release, so the name and the version may come from different files.
    auto value = [&](std::string_view os_key, std::string_view lsb_key) -> std::optional<std::string> {
        if (os_release)
            if (auto found = release_value(*os_release, os_key)) return found;
        if (lsb_release) return release_value(*lsb_release, lsb_key);
        return std::nullopt;
    };
    info.distribution_name = value("NAME", "DISTRIB_ID");
    info.distribution_version = value("VERSION_ID", "DISTRIB_RELEASE");
    return info;
}

}  // namespace voxtane
