/*
 * Push writes the slot at index_ and GetMean averages the filled slots before advancing index_, so
 * each frame needs one Push followed by one GetMean.
 */
#include "engine/running_mean.h"

#include <cassert>
#include <new>
#include <stdexcept>

#include "base/failure.h"

namespace lumora {

RunningMean::RunningMean(int length) {
    if (length < 1) return;
    try {
        values_.assign(static_cast<std::size_t>(length), 0);
    } catch (const std::bad_alloc&) {
        throw Failure("Memory allocation error");
    } catch (const std::length_error&) {
        throw Failure("Memory allocation error");
    }
    // total_ is set only after the allocation succeeds, so a throw leaves an empty ring.
    total_ = length;
}

void RunningMean::Push(std::int32_t mean) {
    assert(index_ >= 0 && (index_ < total_ || total_ == 0));
    if (total_ == 0) return;
    values_[static_cast<std::size_t>(index_)] = mean;
    if (count_ < total_) ++count_;
}

std::int32_t RunningMean::GetMean() {
    if (count_ == 0) return 0;
    std::int64_t sum = 0;
    // Slots fill from 0 upward, so while the ring isn't full the first count_ slots are exactly
    // the recorded ones.
    for (std::int32_t i = 0; i < count_; ++i) sum += values_[static_cast<std::size_t>(i)];
    const auto mean = static_cast<std::int32_t>(sum / count_);
    assert(mean >= 0 && mean < 256);
    // count_ grows only when total_ is above 0, so this modulo never divides by zero; with total 3
    // the index runs 0, 1, 2, 0.
    index_ = (index_ + 1) % total_;
    return mean;
}

}  // namespace lumora
