#include "run/present_timing.h"

#include <algorithm>
#include <cmath>

namespace lumora {
namespace {

// The value at `fraction` of the sorted order of values[0, count).
std::int64_t Percentile(std::int64_t* values, int count, double fraction) {
    const int at = std::min(count - 1, static_cast<int>(fraction * count));
    std::nth_element(values, values + at, values + count);
    return values[at];
}

}  // namespace

int PresentTiming::RefreshesMissed(std::int64_t span_us, std::int64_t period_us) {
    if (period_us <= 0 || 2 * span_us <= 3 * period_us) return 0;
    return static_cast<int>(1 + (2 * span_us - 3 * period_us) / (2 * period_us));
}

void PresentTiming::SetRefreshRate(int hertz) {
    *this = PresentTiming();
    if (hertz > 0) mode_period_us_ = std::llround(1000000.0 / hertz);
    period_us_ = mode_period_us_;
}

int PresentTiming::Record(std::int64_t present_us, std::int64_t work_us, bool waited) {
    const bool first = last_present_us_ == 0;
    const bool held = held_until_us_ != 0;
    const std::int64_t from = std::max(last_present_us_, held_until_us_);
    const int missed = first ? 0 : RefreshesMissed(present_us - from, period_us_);
    // A frame that was held back or waited to read the gaze late says nothing about the period.
    if (!first && !held && !waited) MeasurePeriod(present_us, present_us - last_present_us_);
    MeasureWork(present_us, work_us);
    last_present_us_ = present_us;
    held_until_us_ = 0;
    return missed;
}

void PresentTiming::MeasurePeriod(std::int64_t present_us, std::int64_t interval_us) {
    if (mode_period_us_ != 0) return;
    if (interval_count_ == 0) window_start_us_ = present_us - interval_us;
    const bool stored = interval_count_ < kIntervalCapacity;
    if (stored) intervals_[static_cast<std::size_t>(interval_count_++)] = interval_us;
    const bool window_done = present_us - window_start_us_ >= kPeriodWindowUs;
    if (interval_count_ < kMinimumIntervals || (measured_period_us_ != 0 && !window_done)) return;
    // Until the first window is done, a fast screen's growing window is looked at now and then.
    if (!window_done && (!stored || (interval_count_ > 64 && interval_count_ % 16 != 0))) return;
    std::copy(intervals_.begin(), intervals_.begin() + interval_count_, scratch_.begin());
    const std::int64_t quartile = Percentile(scratch_.data(), interval_count_, 0.25);
    if (window_done) {
        // A window is done: the lowest so far holds, since missed refreshes only ever lengthen
        // intervals.
        measured_period_us_ = measured_period_us_ == 0 ? quartile : std::min(measured_period_us_, quartile);
        interval_count_ = 0;
        period_us_ = measured_period_us_;
    } else {
        // Until the first window is done, what there is of it.
        period_us_ = quartile;
    }
}

void PresentTiming::MeasureWork(std::int64_t present_us, std::int64_t work_us) {
    newest_ = (newest_ + 1) % kWorkCapacity;
    presents_[static_cast<std::size_t>(newest_)] = present_us;
    works_[static_cast<std::size_t>(newest_)] = work_us;
    work_count_ = std::min(work_count_ + 1, kWorkCapacity);
    int frames = 1;
    while (frames < work_count_) {
        const int index = (newest_ - frames + kWorkCapacity) % kWorkCapacity;
        if (present_us - presents_[static_cast<std::size_t>(index)] > kWorkWindowUs) break;
        ++frames;
    }
    for (int i = 0; i < frames; ++i) {
        scratch_[static_cast<std::size_t>(i)] = works_[static_cast<std::size_t>((newest_ - i + kWorkCapacity) % kWorkCapacity)];
    }
    work_p95_us_ = Percentile(scratch_.data(), frames, 0.95);
}

}  // namespace lumora
