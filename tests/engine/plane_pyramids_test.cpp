/*
 * Tests for PlanePyramids, which holds source and output pyramids for the luma plane and, for
 * colour movies, for the two chroma planes as well. Each test builds the object from a frame size,
 * a grey flag, the chroma source pointers and a level count. It then checks the level records and
 * that the output planes start zeroed. After Release the records read as empty, and a bad level
 * count throws a Failure carrying the same text the pyramid functions report.
 */
#include "engine/plane_pyramids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/failure.h"
#include "engine/filter.h"

namespace lumora {
namespace {

// Checks the layout every five-level pyramid here shares: each level records the full 640 x 480
// frame and stride, and only the scale shift grows by one per level, starting from the given base
// scale (0 for luma, 1 for half-size chroma). Level 0 must point at the given pixels.
void ExpectBase(const Pyramid& pyramid, int scale, const std::uint8_t* pixels) {
    ASSERT_EQ(pyramid.count, 5);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(pyramid.level[k].width, 640);
        EXPECT_EQ(pyramid.level[k].height, 480);
        EXPECT_EQ(pyramid.level[k].stride, 640);
        EXPECT_EQ(pyramid.level[k].scale, scale + k);
    }
    EXPECT_EQ(pyramid.level[0].pixels, pixels);
}

// Scans count bytes; a count of zero yields true.
bool AllZero(const std::uint8_t* bytes, int count) {
    for (int i = 0; i < count; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

TEST(PlanePyramidsTest, ColourMovieHasSixPyramidsAndThreeZeroedPlanes) {
    // Chroma planes hold a quarter of the luma samples (320 x 240 for 640 x 480) and are filled
    // with 1 and 2, so they cannot be mistaken for the zeroed output planes.
    std::vector<std::uint8_t> u(320 * 240, 1), v(320 * 240, 2);
    PlanePyramids pyramids(640, 480, false, u.data(), v.data(), 5);
    EXPECT_FALSE(pyramids.IsGrey());
    // After construction the luma source's base pointer is nullptr, while the chroma sources
    // borrow u and v directly.
    ExpectBase(pyramids.Source(Plane::Y), 0, nullptr);
    ExpectBase(pyramids.Output(Plane::Y), 0, pyramids.OutputPlane(Plane::Y));
    ExpectBase(pyramids.Source(Plane::U), 1, u.data());
    ExpectBase(pyramids.Source(Plane::V), 1, v.data());
    ExpectBase(pyramids.Output(Plane::U), 1, pyramids.OutputPlane(Plane::U));
    ExpectBase(pyramids.Output(Plane::V), 1, pyramids.OutputPlane(Plane::V));
    // At level 4 the chroma scale is 1 + 4 = 5, so the actual size is 640 >> 5 = 20 by 480 >> 5 =
    // 15 samples.
    EXPECT_EQ(pyramids.Output(Plane::V).level[4].width >> pyramids.Output(Plane::V).level[4].scale, 20);
    EXPECT_EQ(pyramids.Output(Plane::V).level[4].height >> pyramids.Output(Plane::V).level[4].scale, 15);
    EXPECT_TRUE(AllZero(pyramids.OutputPlane(Plane::Y), 640 * 480));
    EXPECT_TRUE(AllZero(pyramids.OutputPlane(Plane::U), 320 * 240));
    EXPECT_TRUE(AllZero(pyramids.OutputPlane(Plane::V), 320 * 240));
    // After Release the luma source reports zero levels and the output plane pointer reads
    // nullptr.
    pyramids.Release();
    EXPECT_EQ(pyramids.Source(Plane::Y).count, 0);
    EXPECT_EQ(pyramids.OutputPlane(Plane::Y), nullptr);
}

TEST(PlanePyramidsTest, GreyMovieHasOnlyTheLumaPyramids) {
    // A grey movie passes nullptr for both chroma planes, and only the luma pyramids are checked.
    PlanePyramids pyramids(640, 480, true, nullptr, nullptr, 5);
    EXPECT_TRUE(pyramids.IsGrey());
    ExpectBase(pyramids.Source(Plane::Y), 0, nullptr);
    ExpectBase(pyramids.Output(Plane::Y), 0, pyramids.OutputPlane(Plane::Y));
    EXPECT_TRUE(AllZero(pyramids.OutputPlane(Plane::Y), 640 * 480));
}

TEST(PlanePyramidsTest, OutputLevelsKeepTheirContentsWhenExpandHasNothingToDo) {
    // A 3 x 3 movie: level 1 is 1 x 1, so the expand into level 0 returns at once and the output
    // plane shows what it held (zero at first, never uninitialised memory).
    std::vector<std::uint8_t> u(1, 50), v(1, 60);
    PlanePyramids pyramids(3, 3, false, u.data(), v.data(), 2);
    Pyramid& out = pyramids.Output(Plane::Y);
    out.level[1].pixels[0] = 200;
    ASSERT_EQ(Expand(&out.level[1], &out.level[0]), 1);
    EXPECT_TRUE(AllZero(pyramids.OutputPlane(Plane::Y), 9));
    // Writes a known byte at the centre of the 3 x 3 plane (index 4), so the second Expand shows
    // that existing contents are kept rather than cleared.
    pyramids.OutputPlane(Plane::Y)[4] = 9;
    ASSERT_EQ(Expand(&out.level[1], &out.level[0]), 1);
    EXPECT_EQ(pyramids.OutputPlane(Plane::Y)[4], 9);
}

TEST(PlanePyramidsTest, BadLevelCountThrowsTheFoveateText) {
    // 0 and 17 sit one below and one above the 1 to 16 range that CreatePyramid accepts.
    for (const int levels : {0, 17}) {
        try {
            PlanePyramids pyramids(64, 48, false, nullptr, nullptr, levels);
            // Reaching this line means the constructor returned normally, which counts as a
            // failure.
            FAIL() << "no failure for " << levels << " levels";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), "Invalid 'levels' parameter");
        }
    }
}

}  // namespace
}  // namespace lumora
