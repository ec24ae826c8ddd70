#include "platform/tick_count.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/monotonic_clock.h"

namespace lumora {
namespace {

TEST(TickCount, AdvancesInMilliseconds) {
    const std::uint32_t start = GetTickCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const std::uint32_t elapsed = GetTickCount() - start;
    EXPECT_GE(elapsed, 29u);
    EXPECT_LT(elapsed, 2000u);
}

// The tick count and the run's clock are one clock: a tick read between two readings of the clock
// lies between their milliseconds, and a sleep on the clock moves both on.
TEST(TickCount, IsTheRunClocksMilliseconds) {
    MonotonicClock clock;
    const std::int64_t before_us = clock.NowMicroseconds();
    const std::uint32_t tick = GetTickCount();
    const std::int64_t after_us = clock.NowMicroseconds();
    const std::uint32_t before_ms = static_cast<std::uint32_t>(before_us / 1000);
    const std::uint32_t after_ms = static_cast<std::uint32_t>(after_us / 1000);
    // Unsigned differences, as every user of the tick count takes them.
    EXPECT_LE(tick - before_ms, after_ms - before_ms);

    clock.SleepMicroseconds(5000);
    EXPECT_GE(clock.NowMicroseconds() - after_us, 5000);
    EXPECT_GE(GetTickCount() - tick, 4u);
}

}  // namespace
}  // namespace lumora
