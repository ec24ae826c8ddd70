#pragma once

#include <cstdint>
#include <vector>

namespace lumora {

// Ages counted in buckets of 0.1 ms up to 5 s, with one more bucket for anything older, so that a
// run of any length keeps its distribution in a fixed amount of memory.
class AgeHistogram {
public:
    AgeHistogram();

    void Add(std::int64_t age_us);
    std::int64_t count() const { return count_; }
    // The lower edge, in milliseconds, of the bucket holding the value at `fraction` of the sorted
    // ages (5000 for the overflow bucket); 0 when nothing was added.
    double PercentileMs(double fraction) const;

private:
    static constexpr std::int64_t kBucketUs = 100;
    static constexpr std::size_t kBuckets = 50000;  // 5 s, then the overflow bucket

    std::vector<std::uint32_t> buckets_;
    std::int64_t count_ = 0;
};

}  // namespace lumora
