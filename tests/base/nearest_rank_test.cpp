#include "base/nearest_rank.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace lumora {
namespace {

// Ranks worked out by hand: ceil(fraction * count), kept within 1 to count; none of no values.
TEST(NearestRank, IsTheSmallestRankThatHoldsTheFraction) {
    struct Case {
        double fraction;
        std::int64_t count;
        std::int64_t rank;
    } const cases[] = {
        {0.95, 20, 19}, {0.95, 21, 20}, {0.95, 1, 1},  {0.95, 100, 95}, {0.5, 4, 2}, {0.5, 5, 3},
        {0.0, 5, 1},    {1.0, 5, 5},    {0.2, 10, 2},  {0.95, 0, 0},    {0.5, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(NearestRank(c.fraction, c.count), c.rank) << c.fraction << " of " << c.count;
    const std::vector<double> sorted{1.5, 2.5, 4.0, 8.0};
    EXPECT_EQ(NearestRankValue(sorted, 0.5), 2.5);
    EXPECT_EQ(NearestRankValue(sorted, 0.95), 8.0);
}

}  // namespace
}  // namespace lumora
