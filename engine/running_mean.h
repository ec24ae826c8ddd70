#pragma once

#include <cstdint>
#include <vector>

namespace lumora {

// A ring of the last `total` per-frame means of one plane's coarsest level. Each rebuilt frame
// pushes its mean and then takes the average of what the ring holds; the average follows changes
// of the movie's brightness with a lag of up to `total` frames.
class RunningMean {
public:
    // An empty ring: no slots, nothing recorded.
    RunningMean() = default;
    // A ring of `length` zeroed slots (a length below 1 gives an empty ring). A failed allocation
    // throws "Memory allocation error".
    explicit RunningMean(int length);

    // Records one mean in the current slot; the slot is not advanced until GetMean.
    void Push(std::int32_t mean);
    // The average (truncating) of the recorded means; moves on to the next slot. Without any
    // recorded mean it is 0.
    std::int32_t GetMean();

    bool empty() const { return total_ == 0; }
    std::int32_t index() const { return index_; }
    std::int32_t total() const { return total_; }
    std::int32_t count() const { return count_; }

private:
    std::vector<std::int32_t> values_;
    std::int32_t index_ = 0;
    std::int32_t total_ = 0;
    std::int32_t count_ = 0;
};

}  // namespace lumora
