/*
 * Keeps a ring of recent present times and work durations and, on each Record, recomputes the
 * median present interval and the 95th-percentile work over the frames within kWindowUs of the
 * newest present.
 */
#include "app/present_timing.h"

#include <algorithm>

namespace lumora {
namespace {

// The value at `fraction` of the sorted order of values[0, count).
std::int64_t Percentile(std::int64_t* values, int count, double fraction) {
    // The index is floored and capped at count - 1, so 0.95 of 10 values gives index 9;
    // nth_element reorders the buffer.
    const int at = std::min(count - 1, static_cast<int>(fraction * count));
    std::nth_element(values, values + at, values + count);
    return values[at];
}

}  // namespace

void PresentTiming::Record(std::int64_t present_us, std::int64_t work_us) {
    newest_ = (newest_ + 1) % kCapacity;
    presents_[newest_] = present_us;
    works_[newest_] = work_us;
    count_ = std::min(count_ + 1, kCapacity);
    last_present_us_ = present_us;

    // The frames of the window, newest first: their intervals, then their work.
    int frames = 1;
    while (frames < count_) {
        const int index = (newest_ - frames + kCapacity) % kCapacity;
        // Stops at the first older frame outside the window; the newest always counts.
        if (present_us - presents_[index] > kWindowUs) break;
        ++frames;
    }
    const int intervals = frames - 1;
    for (int i = 0; i < intervals; ++i) {
        const int later = (newest_ - i + kCapacity) % kCapacity;
        const int earlier = (later - 1 + kCapacity) % kCapacity;
        scratch_[i] = presents_[later] - presents_[earlier];
    }
    period_us_ = intervals >= kMinimumIntervals ? Percentile(scratch_.data(), intervals, 0.5) : 0;
    for (int i = 0; i < frames; ++i) scratch_[i] = works_[(newest_ - i + kCapacity) % kCapacity];
    work_p95_us_ = Percentile(scratch_.data(), frames, 0.95);
}

}  // namespace lumora
