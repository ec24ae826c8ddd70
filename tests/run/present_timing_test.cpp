#include "run/present_timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "run/age_histogram.h"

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

TEST(PresentTiming, PeriodIsTheLowerQuartileIntervalOfTheLastSecondAndWorkItsHighPercentile) {
    const std::vector<std::int64_t> steady(20, 16667);
    struct Case {
        const char* name;
        std::vector<std::int64_t> intervals;
        std::int64_t period;
        std::int64_t work_p95;
    } cases[] = {
        {"too few intervals to know a period", std::vector<std::int64_t>(7, 16667), 0, 12000},
        // Missed refreshes do not stretch the period, even when they are half the frames; the one
        // slow frame is the 95th percentile of so few.
        {"missed refreshes", {16667, 16667, 33333, 16667, 16667, 16667, 33333, 16667, 16667}, 16667, 12000},
        {"every other refresh missed", {16667, 33333, 16667, 33333, 16667, 33333, 16667, 33333, 16667, 33333}, 16667,
         12000},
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

// A screen that takes a frame at each refresh of 16667 us: a present submitted at `t` returns at the
// first refresh after its own copy of `copy_us` is done. The frame loop reads the gaze at
// last present + period - lead, works `work_us`, then presents.
struct VsyncScreen {
    std::int64_t copy_us;
    std::int64_t work_us;
    static constexpr std::int64_t kPeriod = 16667;
    int missed = 0;
    std::vector<std::int64_t> ages;  // refresh minus gaze read, frames after the first second

    void Play(int frames) {
        PresentTiming timing;
        std::int64_t now = 1000000;
        for (int frame = 0; frame < frames; ++frame) {
            if (timing.period_us() != 0) {
                now = std::max(now, timing.last_present_us() + timing.period_us() - timing.lead_us());
            }
            const std::int64_t read = now;
            const std::int64_t submitted = read + work_us + copy_us;
            const std::int64_t present = (submitted / kPeriod + 1) * kPeriod;
            if (frame > 0 && present - timing.last_present_us() > kPeriod) ++missed;
            if (frame >= 60) ages.push_back(present - read);
            timing.Record(present, work_us);
            now = present;
        }
    }
};

TEST(PresentTiming, LeadSettlesJustAboveWhatAFrameNeedsWithFewMissedRefreshes) {
    const struct {
        std::int64_t copy_us;
        std::int64_t work_us;
    } cases[] = {{4500, 300}, {200, 3000}, {9000, 9000}};
    for (const auto& c : cases) {
        VsyncScreen screen{c.copy_us, c.work_us, 0, {}};
        screen.Play(3600);  // a minute at 60 Hz
        std::sort(screen.ages.begin(), screen.ages.end());
        const std::int64_t median_age = screen.ages[screen.ages.size() / 2];
        const std::int64_t needed = c.copy_us + c.work_us;
        // A gaze read at the start of the frame would be a whole period old; read late it is a
        // little more than the frame needs, and under 1 in 50 frames misses its refresh.
        if (needed + 1000 < VsyncScreen::kPeriod) {
            EXPECT_LT(median_age, needed + 1500) << c.copy_us << " + " << c.work_us;
            EXPECT_GE(median_age, needed) << c.copy_us << " + " << c.work_us;
            EXPECT_LT(screen.missed, 3600 / 50) << c.copy_us << " + " << c.work_us;
        } else {
            // More than a period's work: the frames never wait, so they come as fast as they can.
            EXPECT_LE(median_age, 2 * VsyncScreen::kPeriod);
        }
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
