#include "tools/latency/latency_statistics.h"

#include <algorithm>

#include "base/nearest_rank.h"

namespace lumora {

// Sorts its own copy. An odd count takes the middle value ({3, 1, 2} gives 2); an even count
// averages the middle two ({4, 1, 3, 2} gives (2 + 3) / 2 = 2.5). After sorting, the maximum is
// the last value.
LatencySummary Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t count = values.size();
    LatencySummary summary;
    summary.median = count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
    summary.percentile_95 = NearestRankValue(values, 0.95);
    summary.maximum = values.back();
    return summary;
}

}  // namespace lumora
