// Prints NearestRank for each "FRACTION COUNT" line of standard input, one rank a line, so that the
// Python copies of the nearest rank can be held to the C++ one.
#include <cinttypes>
#include <cstdio>

#include "base/nearest_rank.h"

int main() {
    double fraction = 0;
    std::int64_t count = 0;
    while (std::scanf("%lf %" SCNd64, &fraction, &count) == 2) {
        std::printf("%" PRId64 "\n", lumora::NearestRank(fraction, count));
    }
    return 0;
}
