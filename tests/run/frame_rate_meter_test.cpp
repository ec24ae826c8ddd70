#include "run/frame_rate_meter.h"

#include <gtest/gtest.h>

namespace lumora {
namespace {

std::uint32_t fake_now = 0;
std::uint32_t FakeTicks() { return fake_now; }

TEST(FrameRateMeter, RateIsTheAverageSinceResetWithItsCeiling) {
    struct Case {
        std::uint32_t start;
        int frames;
        std::uint32_t elapsed;
        double rate;
    };
    const Case cases[] = {
        {1000, 0, 0, 100000.0},           // same millisecond as the reset
        {1000, 0, 1, 0.0},
        {1000, 30, 1000, 30.0},
        {1000, 1, 5, 200.0},
        {1000, 1000, 5, 100000.0},        // 200000 capped
        {0xFFFFFFF0u, 30, 1000, 30.0},    // the tick counter wraps in between
    };
    for (const Case& c : cases) {
        fake_now = c.start;
        FrameRateMeter meter(&FakeTicks);
        for (int i = 0; i < c.frames; ++i) meter.CountFrame();
        fake_now = c.start + c.elapsed;
        EXPECT_DOUBLE_EQ(meter.Rate(), c.rate) << c.frames << " frames over " << c.elapsed << " ms";
        EXPECT_DOUBLE_EQ(meter.rate(), c.rate);
    }
}

TEST(FrameRateMeter, ResetRestartsTheMeasurement) {
    fake_now = 500;
    FrameRateMeter meter(&FakeTicks);
    meter.CountFrame();
    meter.CountFrame();
    fake_now = 600;
    EXPECT_DOUBLE_EQ(meter.Rate(), 20.0);
    meter.Reset();
    EXPECT_EQ(meter.frames(), 0);
    EXPECT_DOUBLE_EQ(meter.rate(), 0.0);
    EXPECT_DOUBLE_EQ(meter.Rate(), 100000.0);
}

}  // namespace
}  // namespace lumora
