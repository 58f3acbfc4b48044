#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace voxtane {

// What the scan reads are small texts: a sysfs attribute, os-release,
// /proc/meminfo. A file past this holds something else, and reading it would
// only fill memory.
inline constexpr std::size_t max_scan_file_bytes = 256 * 1024;
// libdrm's list of AMD card names is some tens of kilobytes and grows by a few
// lines a release.
inline constexpr std::size_t max_amdgpu_ids_bytes = 4 * 1024 * 1024;
// /proc/cpuinfo grows with the threads, at about 1.5 KiB each, and
// /proc/self/mounts with the mounts a container host may hold by thousands.
inline constexpr std::size_t max_proc_table_bytes = 16 * 1024 * 1024;

// The file's text without leading and trailing white space (possibly empty), or
// nothing when the file cannot be read, is not UTF-8, or is not a regular file
// of at most max_scan_file_bytes.
[[nodiscard]] std::optional<std::string> read_trimmed(const std::filesystem::path& path);

// The file's whole text, or nothing when it cannot be read, is not UTF-8, or
// is not a regular file of at most `max_bytes`: a FIFO or a device in its
// place counts as no file, and is neither waited on nor read.
[[nodiscard]] std::optional<std::string> read_text(const std::filesystem::path& path,
                                                   std::size_t max_bytes = max_scan_file_bytes);

}  // namespace voxtane
