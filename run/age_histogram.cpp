#include "run/age_histogram.h"

#include <algorithm>

#include "base/nearest_rank.h"

namespace lumora {

AgeHistogram::AgeHistogram() : buckets_(kBuckets + 1, 0) {}

void AgeHistogram::Add(std::int64_t age_us) {
    const std::int64_t bucket = std::clamp<std::int64_t>(age_us / kBucketUs, 0, kBuckets);
    ++buckets_[static_cast<std::size_t>(bucket)];
    ++count_;
}

double AgeHistogram::PercentileMs(double fraction) const {
    if (count_ == 0) return 0.0;
    // The bucket of the age of that rank: the first whose cumulative count reaches it.
    const std::int64_t rank = NearestRank(fraction, count_);
    std::int64_t seen = 0;
    for (std::size_t bucket = 0; bucket < buckets_.size(); ++bucket) {
        seen += buckets_[bucket];
        if (seen >= rank) return static_cast<double>(bucket) * kBucketUs / 1000.0;
    }
    return static_cast<double>(kBuckets) * kBucketUs / 1000.0;
}

}  // namespace lumora
