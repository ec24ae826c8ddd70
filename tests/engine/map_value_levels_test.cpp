#include "engine/map_value_levels.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumora {
namespace {

struct BandCase {
    const char* name;
    int levels;
    double criterion;
    int mask_threshold;
    // first value, last value, level in full, level in part, its least and most weight
    std::vector<MapValueBand> bands;
};

// Worked out apart from the code, with the masks' ratio (c - e1) / (e0 - e1) in double precision:
// mask k at v equals mask 0 at v x 2^k; mask 0 is 2 at 128, 200 at 219, 202 at 220, 208 at 224,
// 244 at 248, 250 at 252 and 253 at 254.
std::vector<BandCase> BandCases() {
    return {
        {"FiveLevels", 5, 0.5, 0,
         {{255, 255, 0, -1, 0, 0},
          {128, 254, 1, 0, 2, 253},
          {64, 127, 2, 1, 2, 253},
          {32, 63, 3, 2, 2, 250},
          {16, 31, 4, 3, 2, 244},
          {0, 15, 4, -1, 0, 0}}},
        {"TwoLevels", 2, 0.5, 0, {{255, 255, 0, -1, 0, 0}, {128, 254, 1, 0, 2, 253}, {0, 127, 1, -1, 0, 0}}},
        // Weights up to 200 are dropped: each band's lower part keeps its level in full alone.
        {"ThresholdSplitsTheBands", 5, 0.5, 200,
         {{255, 255, 0, -1, 0, 0},
          {220, 254, 1, 0, 202, 253},
          {128, 219, 1, -1, 0, 0},
          {110, 127, 2, 1, 202, 253},
          {64, 109, 2, -1, 0, 0},
          {55, 63, 3, 2, 202, 250},
          {32, 54, 3, -1, 0, 0},
          {28, 31, 4, 3, 208, 244},
          {0, 27, 4, -1, 0, 0}}},
        {"CriterionOneKeepsEverything", 5, 1.0, 0, {{0, 255, 0, -1, 0, 0}}},
        {"ThresholdOfAllBlursEverything", 5, 0.5, 255, {{0, 255, 4, -1, 0, 0}}},
        {"OneLevelIsRefused", 1, 0.5, 0, {}},
        {"SeventeenLevelsAreRefused", 17, 0.5, 0, {}},
        {"CriterionZeroIsRefused", 5, 0.0, 0, {}},
    };
}

TEST(MapValueBands, FollowTheMasksValueByValue) {
    for (const BandCase& c : BandCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<MapValueBand> bands = MapValueBands(c.levels, c.criterion, c.mask_threshold);
        ASSERT_EQ(bands.size(), c.bands.size());
        for (std::size_t i = 0; i < bands.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(bands[i].first_value, c.bands[i].first_value);
            EXPECT_EQ(bands[i].last_value, c.bands[i].last_value);
            EXPECT_EQ(bands[i].full_level, c.bands[i].full_level);
            EXPECT_EQ(bands[i].part_level, c.bands[i].part_level);
            EXPECT_EQ(bands[i].least_weight, c.bands[i].least_weight);
            EXPECT_EQ(bands[i].most_weight, c.bands[i].most_weight);
        }
    }
}

TEST(MapValueBands, CutoffIsTheLevelsNyquistFrequency) {
    EXPECT_DOUBLE_EQ(LevelCutoff(40, 0), 20);
    EXPECT_DOUBLE_EQ(LevelCutoff(40, 3), 2.5);
    EXPECT_EQ(MapValueTable(40, 1, 0.5, 0), "");
}

}  // namespace
}  // namespace lumora
