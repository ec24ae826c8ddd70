#pragma once

#include <cstdint>
#include <vector>

namespace lumora {

// Lumora's one percentile, by nearest rank: of `count` values in ascending order, the one at
// `fraction` (0.95 for the 95th percentile) is the value of rank ceil(fraction * count), counted
// from 1 and kept within 1 to count: the smallest value that at least that fraction of the values
// do not exceed. Returns that rank, 0 for no values. The timing summary, lumora-latency and the
// Python package's figures all take their percentiles through this definition.
std::int64_t NearestRank(double fraction, std::int64_t count);

// The value at `fraction` of `sorted` (ascending, not empty) by nearest rank.
double NearestRankValue(const std::vector<double>& sorted, double fraction);

}  // namespace lumora
