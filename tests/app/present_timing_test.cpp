#include "app/present_timing.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/age_histogram.h"

namespace lumora {
namespace {

// Presents at the given intervals (the first at 1 s), each after `work_us` of work but the fifth,
// which took 12 ms.
PresentTiming Presents(const std::vector<std::int64_t>& intervals, std::int64_t work_us) {
    PresentTiming timing;
    std::int64_t at = 1000000;
    timing.Record(at, work_us);
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        at += intervals[i];
        timing.Record(at, i == 3 ? 12000 : work_us);
    }
    return timing;
}

TEST(PresentTiming, PeriodIsTheMedianIntervalOfTheLastSecondAndWorkItsHighPercentile) {
    const std::vector<std::int64_t> steady(20, 16667);
    struct Case {
        const char* name;
        std::vector<std::int64_t> intervals;
        std::int64_t period;
        std::int64_t work_p95;
    } cases[] = {
        {"too few intervals to know a period", std::vector<std::int64_t>(7, 16667), 0, 12000},
        // A missed refresh or two does not move the median; the one slow frame is the 95th
        // percentile of so few.
        {"missed refreshes", {16667, 16667, 33333, 16667, 16667, 16667, 33333, 16667, 16667}, 16667, 12000},
        // The slow frame is 1 of 21: under the 95th percentile.
        {"steady", steady, 16667, 2000},
        // Presents older than a second drop out: the 5 ms rhythm before a long gap is forgotten,
        // and with it the slow frame.
        {"window", {5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 5000, 1100000, 8000, 8000, 8000, 8000, 8000,
                    8000, 8000, 8000},
         8000, 2000},
    };
    for (const Case& c : cases) {
        const PresentTiming timing = Presents(c.intervals, 2000);
        EXPECT_EQ(timing.period_us(), c.period) << c.name;
        EXPECT_EQ(timing.work_p95_us(), c.work_p95) << c.name;
    }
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
