#include "base/nearest_rank.h"

#include <algorithm>
#include <cmath>

namespace lumora {

// 0.95 of 10 gives ceil(9.5) = rank 10; 0.5 of 3 gives rank 2; a fraction of 0 clamps to rank 1.
std::int64_t NearestRank(double fraction, std::int64_t count) {
    if (count <= 0) return 0;
    return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::ceil(fraction * static_cast<double>(count))), 1,
                                    count);
}

double NearestRankValue(const std::vector<double>& sorted, double fraction) {
    return sorted[static_cast<std::size_t>(NearestRank(fraction, static_cast<std::int64_t>(sorted.size())) - 1)];
}

}  // namespace lumora
