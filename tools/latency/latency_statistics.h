#pragma once

#include <vector>

namespace lumora {

struct LatencySummary {
    double median = 0;
    double percentile_95 = 0;
    double maximum = 0;
};

// The median (the mean of the middle two for an even count), the 95th percentile (the smallest
// value that at least 95 % of the values do not exceed: NearestRank) and the maximum of a
// non-empty list.
LatencySummary Summarise(std::vector<double> values);

}  // namespace lumora
