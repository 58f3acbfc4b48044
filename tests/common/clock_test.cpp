/*
 * Checks now_unix_ms by reading the system clock in milliseconds just before and just after the
 * call, so its value must fall between the two readings.
 */
#include "common/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>

namespace voxtane {
namespace {

TEST(NowUnixMs, ReadsTheRealTimeClockInMilliseconds) {
    using namespace std::chrono;
    auto ms = [] {
        return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
    };
    const auto before = ms();
    const auto now = now_unix_ms();
    const auto after = ms();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

}  // namespace
}  // namespace voxtane
