// The state file reader: any bytes give a record or a refusal, and a record
// read is written and read back unchanged, in the exact text it was written as.
#include "storage/state_file.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace voxtane;
    auto stored = parse_stored(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!stored) return 0;
    const std::string text = state_file_text(*stored);
    auto again = parse_stored(text);
    if (!again || *again != *stored) __builtin_trap();
    if (state_file_text(*again) != text) __builtin_trap();
    // The page's view carries the same three members, beside whether and where the PC
    // is linked, where a token would live, and what the keyring said.
    LocalState local;
    local.snapshot = stored->snapshot;
    local.last_sync_at = stored->last_sync_at;
    local.account = stored->account;
    const Json view = to_json(local);
    if (view.size() != 7 || view["snapshot"].is_null() != !stored->snapshot) __builtin_trap();
    return 0;
}
