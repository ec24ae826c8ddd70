#include "run/frame_rate_meter.h"

#include <gtest/gtest.h>

#include "tests/run/fake_clock.h"

namespace lumora {
namespace {

using test::FakeClock;

TEST(FrameRateMeter, RateIsTheAverageSinceResetWithItsCeiling) {
    struct Case {
        std::int64_t start_us;
        int frames;
        std::int64_t elapsed_us;
        double rate;
    };
    const Case cases[] = {
        {1000000, 0, 0, 100000.0},     // same millisecond as the reset
        {1000000, 0, 999, 100000.0},   // still the same millisecond tick
        {1000000, 0, 1000, 0.0},
        {1000000, 30, 1000000, 30.0},
        {1000000, 1, 5000, 200.0},
        {1000000, 1000, 5000, 100000.0},  // 200000 capped
        // Whole ticks of the clock: 999.5 ms from the middle of a tick is 1000 ticks.
        {1000500, 30, 999500, 30.0},
        // The 32-bit tick count wraps in between.
        {0xFFFFFFF0LL * 1000, 30, 1000000, 30.0},
    };
    for (const Case& c : cases) {
        FakeClock clock(c.start_us);
        FrameRateMeter meter(clock);
        for (int i = 0; i < c.frames; ++i) meter.CountFrame();
        clock.Advance(c.elapsed_us);
        EXPECT_DOUBLE_EQ(meter.Rate(), c.rate) << c.frames << " frames over " << c.elapsed_us << " us";
        EXPECT_DOUBLE_EQ(meter.rate(), c.rate);
    }
}

TEST(FrameRateMeter, ResetRestartsTheMeasurement) {
    FakeClock clock(500000);
    FrameRateMeter meter(clock);
    meter.CountFrame();
    meter.CountFrame();
    clock.Advance(100000);
    EXPECT_DOUBLE_EQ(meter.Rate(), 20.0);
    meter.Reset();
    EXPECT_EQ(meter.frames(), 0);
    EXPECT_DOUBLE_EQ(meter.rate(), 0.0);
    EXPECT_DOUBLE_EQ(meter.Rate(), 100000.0);
}

}  // namespace
}  // namespace lumora
