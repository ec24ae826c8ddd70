/*
 * Exercises the coarsest-level helpers of a pyramid and the RunningMean window. Each pyramid test
 * writes or reads the coarsest level of an OwnedPyramid directly and compares it with what
 * GetCoarsestMean or FillCoarsest report. The RunningMean tests push values, then read the mean,
 * count and write index after each push.
 */
#include "engine/vision_loss.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/running_mean.h"
#include "tests/engine/owned_pyramid.h"

namespace lumora {
namespace {

using test::OwnedPyramid;

// The samples sum to 11, and 11 / 4 = 2.75 comes back as 2, so the mean is truncated rather than
// rounded.
TEST(CoarsestMean, TruncatesTheAverage) {
    OwnedPyramid pyramid(8, 8, 3);  // coarsest level 2 x 2
    const std::uint8_t samples[] = {1, 2, 3, 5};
    for (int i = 0; i < 4; ++i) pyramid.coarsest().pixels[i] = samples[i];
    std::int32_t mean = -1;
    ASSERT_EQ(GetCoarsestMean(pyramid.get(), &mean), 1);
    EXPECT_EQ(mean, 2);
}

TEST(CoarsestMean, ALevelWithoutSamplesIsNeutral) {
    OwnedPyramid pyramid(8, 8, 5);  // coarsest level 0 x 0
    std::int32_t mean = -1;
    ASSERT_EQ(GetCoarsestMean(pyramid.get(), &mean), 1);
    // With no samples to divide by, the mean falls back to 128, and filling the empty level still
    // reports success.
    EXPECT_EQ(mean, 128);
    EXPECT_EQ(FillCoarsest(pyramid.get(), 7), 1);
}

TEST(CoarsestFill, WritesTheLowByteIntoTheCoarsestLevelOnly) {
    OwnedPyramid pyramid(8, 4, 3);  // levels 8 x 4, 4 x 2, 2 x 1
    ASSERT_EQ(FillCoarsest(pyramid.get(), 0x1FE), 1);
    // Only the low byte 0xFE of 0x1FE is stored, in both pixels of the 2 x 1 level, while the 4 x
    // 2 level above it keeps all eight bytes at zero.
    EXPECT_EQ(pyramid.coarsest().pixels[0], 0xFE);
    EXPECT_EQ(pyramid.coarsest().pixels[1], 0xFE);
    const Image& middle = pyramid.get()->level[1];
    EXPECT_EQ(std::vector<std::uint8_t>(middle.pixels, middle.pixels + 8),
              std::vector<std::uint8_t>(8, 0));
}

TEST(CoarsestLevel, RefusesAMissingPyramid) {
    std::int32_t mean = -1;
    EXPECT_EQ(GetCoarsestMean(nullptr, &mean), 0);
    EXPECT_EQ(mean, 0);
    EXPECT_STREQ(GetFoveateError(), "Invalid parameters");
    EXPECT_EQ(FillCoarsest(nullptr, 1), 0);
    EXPECT_STREQ(GetFoveateError(), "Invalid parameters");
}

TEST(RunningMean, KeepsTheLastMeansOfItsWindow) {
    RunningMean ring(3);
    std::vector<std::int32_t> means;
    for (std::int32_t value : {30, 60, 90, 120}) {
        ring.Push(value);
        means.push_back(ring.GetMean());
    }
    // With a window of three: 30, then (30 + 60) / 2 = 45, then 60, and after 120 the 30 drops
    // out, so (60 + 90 + 120) / 3 = 90.
    EXPECT_EQ(means, (std::vector<std::int32_t>{30, 45, 60, 90}));
    EXPECT_EQ(ring.count(), 3);
    // Four pushes into three slots wrap the write index round to 1.
    EXPECT_EQ(ring.index(), 1);
}

TEST(RunningMean, StartsEmptyOrZeroed) {
    RunningMean none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none.total(), 0);
    RunningMean ring(5);
    EXPECT_EQ(ring.total(), 5);
    EXPECT_EQ(ring.count(), 0);
    EXPECT_EQ(ring.index(), 0);
}

}  // namespace
}  // namespace lumora
