/*
 * Checks TimingSummary by feeding it frames built with Frame through Add, then capturing what
 * Print writes to standard output with Printed; Print writes nothing before any frame and writes
 * only once.
 */
#include "run/timing_summary.h"

#include <gtest/gtest.h>

#include <string>

#include "base/log_file.h"
#include "run/timing_log.h"

namespace lumora {
namespace {

FrameTiming Frame(std::int64_t present_us, std::int64_t interval_us, std::int64_t sample_us, int missed) {
    FrameTiming timing;
    timing.present_us = present_us;
    timing.interval_us = interval_us;
    timing.sample_us = sample_us;
    timing.missed = missed;
    return timing;
}

std::string Printed(TimingSummary& summary) {
    LogFile log;
    // Print's summary goes to standard output, not to the LogFile, so it is captured here.
    testing::internal::CaptureStdout();
    summary.Print(log);
    return testing::internal::GetCapturedStdout();
}

// Forty frames of a 60 Hz screen, one of them a refresh late and one without a gaze sample: the
// intervals' median and 95th percentile are bucket edges, the maximum and the period exact.
TEST(TimingSummary, CountsEveryFrameAndPrintsOnceAfterTheFirst) {
    TimingSummary summary;
    EXPECT_EQ(Printed(summary), "") << "no frame, no summary";

    std::int64_t present = 1000000;
    // The first frame has no interval or gaze sample, and passes a period of 0.
    summary.Add(Frame(present, 0, 0, 0), 0);
    for (int k = 1; k < 40; ++k) {
        const std::int64_t interval = k == 10 ? 33367 : 16683;
        present += interval;
        // Gaze age is 4000 + 100k µs, so frames 1 to 39 give ages of 4.1 to 7.9 ms with a median
        // of 6.0 ms at k = 20; frame 10 takes two refreshes and counts as one missed.
        summary.Add(Frame(present, interval, present - 4000 - 100 * k, k == 10 ? 1 : 0), 16683);
    }
    EXPECT_EQ(summary.frames(), 40);
    EXPECT_EQ(Printed(summary),
              "Timing: 40 frames, 1 missed refreshes, gaze age at present: median 6.0 ms, 95th percentile 7.8 ms; "
              "frame interval: median 16.6 ms, 95th percentile 16.6 ms, maximum 33.4 ms; refresh period 16.68 ms\n");
    EXPECT_EQ(Printed(summary), "") << "printed once";
}

TEST(TimingSummary, OneFrameHasNoIntervalAndAnUnknownPeriod) {
    TimingSummary summary;
    summary.Add(Frame(500, 0, 0, 0), 0);
    EXPECT_EQ(Printed(summary),
              "Timing: 1 frames, 0 missed refreshes, gaze age at present: median 0.0 ms, 95th percentile 0.0 ms; "
              "frame interval: median 0.0 ms, 95th percentile 0.0 ms, maximum 0.0 ms; refresh period unknown\n");
}

}  // namespace
}  // namespace lumora
