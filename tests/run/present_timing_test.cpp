#include "run/present_timing.h"

#include <gtest/gtest.h>

#include <vector>

#include "run/age_histogram.h"

namespace lumora {
namespace {

constexpr std::int64_t k60Hz = 16667;

// Presents at the given intervals (the first at 1 s) after `work_us` of work each but the fifth,
// which took 12 ms; the refreshes each frame missed.
std::vector<int> Presents(PresentTiming& timing, const std::vector<std::int64_t>& intervals, std::int64_t work_us,
                          bool waited = false) {
    std::vector<int> missed;
    std::int64_t at = timing.last_present_us() != 0 ? timing.last_present_us() : 1000000;
    if (timing.last_present_us() == 0) missed.push_back(timing.Record(at, work_us, waited));
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        at += intervals[i];
        missed.push_back(timing.Record(at, i == 3 ? 12000 : work_us, waited));
    }
    return missed;
}

TEST(PresentTiming, CountsTheRefreshesEachFrameMissed) {
    PresentTiming timing;
    timing.SetRefreshRate(60);
    ASSERT_EQ(timing.period_us(), k60Hz);
    ASSERT_TRUE(timing.period_settled());
    const std::int64_t p = k60Hz;
    const std::vector<int> missed =
        Presents(timing, {p, 2 * p, p, 3 * p, 3 * p / 2, 3 * p / 2 + 1, 2 * p + p / 2 - 1, 2 * p + p / 2 + 1, 11 * p},
                 2000);
    EXPECT_EQ(missed, (std::vector<int>{0, 0, 1, 0, 2, 0, 1, 1, 2, 10}));

    // A frame held back (a pause, the pacing) is counted from the end of the hold.
    timing.HeldUntil(timing.last_present_us() + 40 * p);
    EXPECT_EQ(Presents(timing, {41 * p}, 2000), std::vector<int>{0});
    timing.HeldUntil(timing.last_present_us() + 40 * p);
    EXPECT_EQ(Presents(timing, {43 * p}, 2000), std::vector<int>{2});
    // The hold applies to one frame only.
    EXPECT_EQ(Presents(timing, {3 * p}, 2000), std::vector<int>{2});
}

TEST(PresentTiming, MeasuredPeriodIsALowQuartileThatLateFramesCannotStretch) {
    const std::vector<std::int64_t> steady(20, k60Hz);
    struct Case {
        const char* name;
        std::vector<std::int64_t> intervals;
        std::int64_t period;
        std::int64_t work_p95;
    } cases[] = {
        {"too few intervals to know a period", std::vector<std::int64_t>(7, k60Hz), 0, 12000},
        // Missed refreshes do not stretch the period, even when they are half the frames; the one
        // slow frame is the 95th percentile of so few.
        {"missed refreshes", {k60Hz, k60Hz, 33333, k60Hz, k60Hz, k60Hz, 33333, k60Hz, k60Hz}, k60Hz, 12000},
        {"every other refresh missed", {k60Hz, 33333, k60Hz, 33333, k60Hz, 33333, k60Hz, 33333, k60Hz, 33333}, k60Hz,
         12000},
        // The slow frame is 1 of 21: under the 95th percentile.
        {"steady", steady, k60Hz, 2000},
        // The work of frames older than a second drops out, and with it the slow frame.
        {"work window", {5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 1100000, 8000, 8000, 8000}, 5000, 2000},
    };
    for (const Case& c : cases) {
        PresentTiming timing;
        timing.SetRefreshRate(0);
        Presents(timing, c.intervals, 2000);
        EXPECT_EQ(timing.period_us(), c.period) << c.name;
        EXPECT_FALSE(timing.period_settled()) << c.name;
        EXPECT_EQ(timing.work_p95_us(), c.work_p95) << c.name;
    }

    // Several seconds settle the period; from then on slower windows, and the frames that waited
    // to read the gaze late, leave it where it is.
    PresentTiming timing;
    timing.SetRefreshRate(0);
    Presents(timing, std::vector<std::int64_t>(300, 15900), 2000);
    ASSERT_TRUE(timing.period_settled());
    EXPECT_EQ(timing.period_us(), 15900);
    Presents(timing, std::vector<std::int64_t>(400, 31800), 2000, true);
    Presents(timing, std::vector<std::int64_t>(300, 31800), 2000);
    EXPECT_EQ(timing.period_us(), 15900);
    // A faster window lowers it.
    Presents(timing, std::vector<std::int64_t>(300, 15800), 2000);
    EXPECT_EQ(timing.period_us(), 15800);

    // A new mode forgets it; the mode's own rate wins over any measurement.
    timing.SetRefreshRate(144);
    EXPECT_EQ(timing.period_us(), 6944);
    EXPECT_EQ(timing.last_present_us(), 0);
    Presents(timing, std::vector<std::int64_t>(1000, 5000), 2000);
    EXPECT_EQ(timing.period_us(), 6944);
}

TEST(AgeHistogram, PercentilesAreBucketEdgesWithOlderAgesInTheLastBucket) {
    AgeHistogram ages;
    EXPECT_EQ(ages.PercentileMs(0.5), 0.0);
    for (std::int64_t age : {-5, 950, 1049, 16700, 9000000}) ages.Add(age);
    EXPECT_EQ(ages.count(), 5);
    EXPECT_DOUBLE_EQ(ages.PercentileMs(0.2), 0.0);  // a negative age counts as none
    EXPECT_DOUBLE_EQ(ages.PercentileMs(0.4), 0.9);
    EXPECT_DOUBLE_EQ(ages.PercentileMs(0.5), 1.0);
    EXPECT_DOUBLE_EQ(ages.PercentileMs(0.8), 16.7);
    EXPECT_DOUBLE_EQ(ages.PercentileMs(0.95), 5000.0);
}

}  // namespace
}  // namespace lumora
