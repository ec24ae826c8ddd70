/*
 * Counts every shown frame as it comes and prints one summary line. Add runs once per frame and
 * feeds the counters and two histograms: gaze age and interval between presents. Print may be
 * called both on the normal path and from the failure path, yet writes its line only once and only
 * after a frame.
 */
#include "run/timing_summary.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "base/log_file.h"
#include "run/timing_log.h"

namespace lumora {

void TimingSummary::Add(const FrameTiming& timing, std::int64_t period_us) {
    ++frames_;
    missed_ += timing.missed;
    if (timing.movie_late) ++late_;
    // A sample_us of 0 means no sample. Otherwise the age runs from the sample's arrival to the
    // present: a sample at 1000 us and a present at 9500 us give 8500 us.
    if (timing.sample_us != 0) gaze_ages_.Add(timing.present_us - timing.sample_us);
    // The first frame has no present before it.
    if (timing.interval_us > 0) {
        intervals_.Add(timing.interval_us);
        longest_interval_us_ = std::max(longest_interval_us_, timing.interval_us);
    }
    // Each frame overwrites the period, so the line shows the one known at the last frame.
    period_us_ = period_us;
}

void TimingSummary::Print(LogFile& log) {
    // printed_ keeps a failure after the normal print from repeating the line.
    if (frames_ == 0 || printed_) return;
    printed_ = true;
    char period[32] = "unknown";
    // For example, a period of 16667 us prints as "16.67 ms".
    if (period_us_ > 0) std::snprintf(period, sizeof period, "%.2f ms", static_cast<double>(period_us_) / 1000.0);
    char startup[64] = "";
    // startup_us_ starts at -1, so without SetStartup no start-up text appears.
    if (startup_us_ >= 0) {
        std::snprintf(startup, sizeof startup, "; first frame %.2f s after the start",
                      static_cast<double>(startup_us_) / 1e6);
    }
    char lateness[64] = "";
    if (decoded_as_played_) std::snprintf(lateness, sizeof lateness, "; decoder late on %" PRId64 " refreshes", late_);
    log.Print("Timing: %" PRId64 " frames, %" PRId64 " missed refreshes, gaze age at present: median %.1f ms, "
              "95th percentile %.1f ms; frame interval: median %.1f ms, 95th percentile %.1f ms, maximum %.1f ms; "
              "refresh period %s%s%s\n",
              frames_, missed_, gaze_ages_.PercentileMs(0.5), gaze_ages_.PercentileMs(0.95),
              intervals_.PercentileMs(0.5), intervals_.PercentileMs(0.95),
              static_cast<double>(longest_interval_us_) / 1000.0, period, startup, lateness);
}

}  // namespace lumora
