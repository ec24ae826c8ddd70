#include "run/present_timing.h"

#include <algorithm>

namespace lumora {
namespace {

// The value at `fraction` of the sorted order of values[0, count).
std::int64_t Percentile(std::int64_t* values, int count, double fraction) {
    const int at = std::min(count - 1, static_cast<int>(fraction * count));
    std::nth_element(values, values + at, values + count);
    return values[at];
}

}  // namespace

void PresentTiming::Record(std::int64_t present_us, std::int64_t work_us) {
    const std::int64_t interval = last_present_us_ == 0 ? 0 : present_us - last_present_us_;
    newest_ = (newest_ + 1) % kCapacity;
    presents_[newest_] = present_us;
    works_[newest_] = work_us;
    count_ = std::min(count_ + 1, kCapacity);
    last_present_us_ = present_us;

    // The frames of the window, newest first: their intervals, then their work.
    int frames = 1;
    while (frames < count_) {
        const int index = (newest_ - frames + kCapacity) % kCapacity;
        if (present_us - presents_[index] > kWindowUs) break;
        ++frames;
    }
    const int intervals = frames - 1;
    for (int i = 0; i < intervals; ++i) {
        const int later = (newest_ - i + kCapacity) % kCapacity;
        const int earlier = (later - 1 + kCapacity) % kCapacity;
        scratch_[i] = presents_[later] - presents_[earlier];
    }
    period_us_ = intervals >= kMinimumIntervals ? Percentile(scratch_.data(), intervals, 0.25) : 0;
    for (int i = 0; i < frames; ++i) scratch_[i] = works_[(newest_ - i + kCapacity) % kCapacity];
    work_p95_us_ = Percentile(scratch_.data(), frames, 0.95);
    AdjustLead(interval);
}

void PresentTiming::AdjustLead(std::int64_t interval_us) {
    if (period_us_ == 0) {
        lead_us_ = 0;
        return;
    }
    if (lead_us_ == 0) lead_us_ = period_us_ / 2;
    // A miss costs a whole refresh of gaze age, a made refresh with room to spare only a little:
    // step back fast, creep forward slowly. A lead of a whole period means no wait at all.
    if (2 * interval_us > 3 * period_us_) {
        lead_us_ = std::min(period_us_, lead_us_ + period_us_ / 8);
    } else {
        lead_us_ -= period_us_ / 1024;
    }
    lead_us_ = std::max(lead_us_, work_p95_us_ + kMinimumMarginUs);
}

}  // namespace lumora
