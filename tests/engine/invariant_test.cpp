// The engine's programming-error checks carry fixed invariant texts; a violated one must abort with
// exactly that text (in builds with assertions on). Each case below breaks one invariant on purpose.

#include <gtest/gtest.h>

#include <vector>

#include "engine/foveate.h"
#include "engine/mask.h"
#include "engine/mask_set.h"
#include "engine/reconstruct.h"

namespace lumora {
namespace {

struct Fixture {
    std::vector<std::uint8_t> map_bytes = std::vector<std::uint8_t>(16 * 16, 255);
    std::vector<std::uint8_t> in = std::vector<std::uint8_t>(16 * 16, 10);
    std::vector<std::uint8_t> out = std::vector<std::uint8_t>(16 * 16, 0);
    MaskSet set{};
    Pyramid source{};
    Pyramid output{};

    Fixture() {
        Image map{16, 16, 16, 0, map_bytes.data()};
        EXPECT_EQ(CreateMaskSet(&set, &map, 2, 0.5, 4, 4, 0), 1);
        Image a{16, 16, 16, 0, in.data()};
        Image b{16, 16, 16, 0, out.data()};
        EXPECT_EQ(CreatePyramid(&source, &a, 3), 1);
        EXPECT_EQ(CreatePyramid(&output, &b, 3), 1);
        EXPECT_EQ(ReducePyramid(&source), 1);
        EXPECT_EQ(PlaceMasks(&source, &set, 8, 8), 1);
    }
    ~Fixture() {
        DestroyPyramid(&source);
        DestroyPyramid(&output);
        DestroyMaskSet(&set);
    }
};

// Reconstruct expands each output level into the next finer one; the finer level's scale must be
// one below the coarser one's.
TEST(InvariantDeathTest, ReconstructChecksTheExpandScales) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Fixture f;
    f.output.level[1].scale = 3;  // level 1 no longer sits between levels 0 and 2
    EXPECT_DEBUG_DEATH(Reconstruct(&f.source, &f.set, &f.output), "d\\.scale == s\\.scale - 1");
    f.output.level[1].scale = 1;
}

// A placed region never has a negative area.
TEST(InvariantDeathTest, ReconstructChecksThePlacedRegionArea) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Fixture f;
    ASSERT_GE(f.source.region_counts[0], 1);
    f.source.regions[0][0] = Rect{6, 0, 2, 4};  // x2 left of x1
    EXPECT_DEBUG_DEATH(Reconstruct(&f.source, &f.set, &f.output),
                 "\\(rect\\.x2 - rect\\.x1\\) \\* \\(rect\\.y2 - rect\\.y1\\) >= 0");
}

// The blending weight found between two critical frequencies is never negative.
TEST(InvariantDeathTest, BlendingRatioChecksTheWeightIsNotNegative) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Response curves chosen so that the criterion lies outside the two responses at v = 128 / 255:
    // (0.5 - exp(-v^2)) / (exp(-v^2 / 4) - exp(-v^2)) is about -1.7.
    const double sigmas[2] = {2.0, 1.0};
    const double frequencies[2] = {1.0, 0.5};
    int value = 0;
    EXPECT_DEBUG_DEATH(GetBlendingRatio(0, 128, 2, sigmas, frequencies, 0.5, &value), "val >= 0");
}

}  // namespace
}  // namespace lumora
