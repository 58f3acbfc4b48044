#pragma once
// The hardware profile: one JSON form for the scan's answer, state.json and
// the profile sent to the site. Member names, order and integer widths are a
// contract with the site and with stored files.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "common/json.hpp"

namespace voxtane {

struct Snapshot {
    std::optional<std::string> os_name;
    std::optional<std::string> os_version;
    std::optional<std::string> cpu_name;
    std::optional<std::int32_t> cpu_cores;
    std::optional<std::int32_t> cpu_threads;
    std::optional<std::string> gpu_name;
    std::optional<std::string> gpu_vendor;
    std::optional<std::int32_t> gpu_vram_mb;
    std::optional<std::int32_t> ram_mb;
    std::optional<std::int64_t> storage_total_mb;
    std::optional<std::int64_t> storage_free_mb;
    std::optional<std::int32_t> display_width;
    std::optional<std::int32_t> display_height;
    std::optional<std::int32_t> refresh_hz;
    std::uint64_t scanned_at = 0;  // Unix ms at the end of the scan

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// All fifteen members in order, absent ones as null.
[[nodiscard]] Json to_json(const Snapshot& snapshot);

// Reads a snapshot back: members in any order, unknown members skipped,
// optional members missing or null, `scannedAt` required, integers exact and
// within their width. Duplicate members must be refused by the JSON reader
// (parse_json_strict) before the value gets here.
[[nodiscard]] std::expected<Snapshot, std::string> snapshot_from_json(const Json& value);

}  // namespace voxtane
