/*
 * Converts a Snapshot to its JSON object and back. to_json writes every member under its fixed
 * key, with null for absent values. snapshot_from_json first checks that it was given an object.
 * It then reads the string, 32-bit and 64-bit members in three table-driven loops through
 * read_optional, and last the required scannedAt. It stops at the first member of the wrong type
 * or width, with a message naming that member.
 */
#include "scan/snapshot.hpp"

#include "common/strict_json.hpp"

namespace voxtane {

namespace {

template <class T>
Json or_null(const std::optional<T>& value) {
    // An absent value becomes an explicit null rather than a missing key, so the written object
    // always carries every key.
    return value ? Json(*value) : Json(nullptr);
}

// Reads one optional member; false when it is present with the wrong type or width.
template <class T, class Reader>
bool read_optional(const Json& object, const char* name, std::optional<T>& out, Reader reader) {
    auto found = object.find(name);
    // A missing member and a null member both leave `out` empty and count as success; only a
    // present, non-null member is handed to `reader`.
    if (found == object.end() || found->is_null()) return true;
    // A reader answers nullopt on a type or width mismatch, which both leaves `out` empty and
    // makes the call return false.
    out = reader(*found);
    return out.has_value();
}

std::optional<std::string> json_string(const Json& value) {
    // No conversion is made: a number or boolean in a string member is refused, not turned into
    // text.
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
}

}  // namespace

Json to_json(const Snapshot& s) {
    Json object = Json::object();
    object["osName"] = or_null(s.os_name);
    object["osVersion"] = or_null(s.os_version);
    object["cpuName"] = or_null(s.cpu_name);
    object["cpuCores"] = or_null(s.cpu_cores);
    object["cpuThreads"] = or_null(s.cpu_threads);
    object["gpuName"] = or_null(s.gpu_name);
    object["gpuVendor"] = or_null(s.gpu_vendor);
    object["gpuVramMb"] = or_null(s.gpu_vram_mb);
    object["ramMb"] = or_null(s.ram_mb);
    object["storageTotalMb"] = or_null(s.storage_total_mb);
    object["storageFreeMb"] = or_null(s.storage_free_mb);
    object["displayWidth"] = or_null(s.display_width);
    object["displayHeight"] = or_null(s.display_height);
    object["refreshHz"] = or_null(s.refresh_hz);
    // The only member written without or_null; it is never null.
    object["scannedAt"] = s.scanned_at;
    return object;
}

std::expected<Snapshot, std::string> snapshot_from_json(const Json& value) {
    if (!value.is_object()) return std::unexpected(std::string("snapshot is not an object"));
    Snapshot s;
    // Each row pairs a key with a reference into `s`; the structured binding copies the row but
    // keeps the reference, so each loop writes straight into the snapshot.
    struct StringMember {
        const char* name;
        std::optional<std::string>& out;
    };
    for (auto [name, out] : {StringMember{"osName", s.os_name},
                             {"osVersion", s.os_version},
                             {"cpuName", s.cpu_name},
                             {"gpuName", s.gpu_name},
                             {"gpuVendor", s.gpu_vendor}}) {
        // The first failing member ends the read, and the partly filled snapshot is dropped.
        if (!read_optional(value, name, out, json_string))
            return std::unexpected("snapshot member " + std::string(name) + " is not a string");
    }
    struct Int32Member {
        const char* name;
        std::optional<std::int32_t>& out;
    };
    for (auto [name, out] : {Int32Member{"cpuCores", s.cpu_cores},
                             {"cpuThreads", s.cpu_threads},
                             {"gpuVramMb", s.gpu_vram_mb},
                             {"ramMb", s.ram_mb},
                             {"displayWidth", s.display_width},
                             {"displayHeight", s.display_height},
                             {"refreshHz", s.refresh_hz}}) {
        if (!read_optional(value, name, out, json_int32))
            return std::unexpected("snapshot member " + std::string(name) + " is not a 32-bit integer");
    }
    struct Int64Member {
        const char* name;
        std::optional<std::int64_t>& out;
    };
    for (auto [name, out] : {Int64Member{"storageTotalMb", s.storage_total_mb}, {"storageFreeMb", s.storage_free_mb}}) {
        if (!read_optional(value, name, out, json_int64))
            return std::unexpected("snapshot member " + std::string(name) + " is not a 64-bit integer");
    }
    auto scanned_at = value.find("scannedAt");
    // Unlike every other member, a missing scannedAt is an error.
    if (scanned_at == value.end()) return std::unexpected(std::string("snapshot lacks scannedAt"));
    auto when = json_uint64(*scanned_at);
    // A negative, fractional or non-integer value is refused here.
    if (!when) return std::unexpected(std::string("snapshot member scannedAt is not a non-negative integer"));
    s.scanned_at = *when;
    return s;
}

}  // namespace voxtane
