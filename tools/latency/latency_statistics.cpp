#include "tools/latency/latency_statistics.h"

#include <algorithm>

namespace lumora {

LatencySummary Summarise(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t count = values.size();
    LatencySummary summary;
    summary.median = count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
    // Nearest rank: ceil(0.95 n), counted from 1; whole numbers keep 0.95 n exact.
    const std::size_t rank = (95 * count + 99) / 100;
    summary.percentile_95 = values[rank - 1];
    summary.maximum = values.back();
    return summary;
}

}  // namespace lumora
