/*
 * Reads the wall clock as whole Unix milliseconds.
 */
#include "common/clock.hpp"

#include <time.h>

namespace voxtane {

std::uint64_t now_unix_ms() {
    timespec now{};
    // A failed read also gives 0; 2 s and 5,000,000 ns give 2005.
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
}

}  // namespace voxtane
