// The stored snapshot reader: strict JSON, then the record's member rules.
#include "scan/snapshot.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/strict_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto json = voxtane::parse_json_strict(text);
    if (!json) return 0;
    auto snapshot = voxtane::snapshot_from_json(*json);
    // Whatever is read must survive writing and reading again unchanged.
    if (snapshot && voxtane::snapshot_from_json(voxtane::to_json(*snapshot)) != snapshot) __builtin_trap();
    return 0;
}
