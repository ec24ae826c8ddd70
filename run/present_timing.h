#pragma once

#include <array>
#include <cstdint>

namespace lumora {

// The rhythm of the presents: the refresh period, a high percentile of the frames' work over the
// last second, and how many refreshes each frame missed. Nothing is allocated after construction.
//
// The period comes from what a late frame cannot stretch: the mode's refresh rate where the screen
// reports one and its presents wait for the refresh; otherwise the lower quartile of the intervals
// between presents, over windows of several seconds of frames that went straight through (neither
// held back on purpose nor waiting to read the gaze late), the lowest window's value kept until a
// new mode.
class PresentTiming {
public:
    // A new mode: hertz > 0 is its refresh rate, 0 asks for the period to be measured. Everything
    // measured before is forgotten.
    void SetRefreshRate(int hertz);
    // The loop held the next frame back on purpose (the pacing, a pause) until `time_us`: the
    // refreshes that passed before then are not the frame's to miss.
    void HeldUntil(std::int64_t time_us) { held_until_us_ = time_us; }
    // A frame whose present returned at `present_us` after `work_us` of work; `waited` when it
    // waited to read the gaze late. Returns the refreshes it missed: 0 when its present came within
    // 1.5 periods of the previous one (or of the end of a hold), one more for each further period,
    // rounded to the nearest; 0 while the period is unknown.
    int Record(std::int64_t present_us, std::int64_t work_us, bool waited);

    // 0 while unknown: fewer than 8 intervals measured and no refresh rate from the mode.
    std::int64_t period_us() const { return period_us_; }
    // Whether the period comes from the mode or a whole window: from then on the late gaze read
    // may wait on it.
    bool period_settled() const { return mode_period_us_ != 0 || measured_period_us_ != 0; }
    std::int64_t work_p95_us() const { return work_p95_us_; }
    // When the latest present returned; 0 before the first.
    std::int64_t last_present_us() const { return last_present_us_; }

    // The refreshes missed by a frame presented `span_us` after the previous present (or the end
    // of a hold).
    static int RefreshesMissed(std::int64_t span_us, std::int64_t period_us);

private:
    // Enough for a second at 500 Hz; a faster screen gets a shorter window of work.
    static constexpr int kWorkCapacity = 512;
    static constexpr std::int64_t kWorkWindowUs = 1000000;
    // The period's windows: several seconds, at up to 1000 Hz.
    static constexpr int kIntervalCapacity = 4096;
    static constexpr std::int64_t kPeriodWindowUs = 4000000;
    static constexpr int kMinimumIntervals = 8;

    void MeasurePeriod(std::int64_t present_us, std::int64_t interval_us);
    void MeasureWork(std::int64_t present_us, std::int64_t work_us);

    std::int64_t mode_period_us_ = 0;
    std::int64_t measured_period_us_ = 0;
    std::int64_t period_us_ = 0;
    std::int64_t held_until_us_ = 0;
    std::int64_t last_present_us_ = 0;

    std::array<std::int64_t, kIntervalCapacity> intervals_{};
    int interval_count_ = 0;
    std::int64_t window_start_us_ = 0;

    std::array<std::int64_t, kWorkCapacity> presents_{};
    std::array<std::int64_t, kWorkCapacity> works_{};
    int work_count_ = 0;
    int newest_ = -1;
    std::int64_t work_p95_us_ = 0;

    std::array<std::int64_t, kIntervalCapacity> scratch_{};
};

}  // namespace lumora
