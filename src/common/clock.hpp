#pragma once
// The wall clock every layer reads: the scan stamps its snapshot with it, the
// site its syncs.
#include <cstdint>

namespace voxtane {

// Milliseconds since 1970-01-01T00:00:00Z; 0 when the clock is set before that.
[[nodiscard]] std::uint64_t now_unix_ms();

}  // namespace voxtane
