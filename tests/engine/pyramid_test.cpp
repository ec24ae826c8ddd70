/*
 * Tests for CreatePyramid, ReducePyramid, SetPyramidBase and DestroyPyramid, which return 1 on
 * success and 0 on failure and leave a text that GetFoveateError reads. A pyramid borrows its
 * level-0 pixels and allocates the coarser levels. Each level records the base frame's width,
 * height and stride, with a scale shift one larger than the level above. ReducePyramid fills
 * levels 1 onward in order, each from the one before. DestroyPyramid releases what the pyramid
 * holds, including region lists placed in it, and zeroes the record while leaving the borrowed
 * base untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/filter.h"
#include "engine/foveate.h"

namespace lumora {
namespace {

// Copies the current error text into a std::string so tests can compare it with ==.
std::string Error() { return GetFoveateError(); }

// Each level's own size in samples.
std::vector<std::pair<int, int>> LevelSizes(const Pyramid& pyramid) {
    std::vector<std::pair<int, int>> sizes;
    for (int k = 0; k < pyramid.count; ++k) {
        const Image& level = pyramid.level[k];
        sizes.emplace_back(level.width >> level.scale, level.height >> level.scale);
    }
    return sizes;
}

TEST(PyramidTest, LevelsOfALumaAndAChromaPlane) {
    std::vector<std::uint8_t> luma(640 * 480), chroma(320 * 240);
    Pyramid y{}, u{};
    // Image fields in order are width, height, stride, scale and pixels; the chroma base keeps the
    // luma frame's width, height and stride but starts at scale 1.
    const Image y_base{640, 480, 640, 0, luma.data()}, u_base{640, 480, 640, 1, chroma.data()};
    ASSERT_EQ(CreatePyramid(&y, &y_base, 5), 1);
    ASSERT_EQ(CreatePyramid(&u, &u_base, 5), 1);
    using Sizes = std::vector<std::pair<int, int>>;
    EXPECT_EQ(LevelSizes(y), (Sizes{{640, 480}, {320, 240}, {160, 120}, {80, 60}, {40, 30}}));
    EXPECT_EQ(LevelSizes(u), (Sizes{{320, 240}, {160, 120}, {80, 60}, {40, 30}, {20, 15}}));
    for (const Pyramid* p : {&y, &u}) {
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(p->level[k].width, 640);
            EXPECT_EQ(p->level[k].height, 480);
            EXPECT_EQ(p->level[k].stride, 640);
            EXPECT_EQ(p->level[k].scale, p->level[0].scale + k);
            // A new pyramid has no region list at any level.
            EXPECT_EQ(p->regions[k], nullptr);
            EXPECT_EQ(p->region_counts[k], 0);
        }
    }
    EXPECT_EQ(y.level[0].pixels, luma.data());
    EXPECT_EQ(u.level[0].pixels, chroma.data());
    // Owned levels start zero-filled.
    for (int i = 0; i < 80 * 60; ++i) ASSERT_EQ(y.level[3].pixels[i], 0);
    EXPECT_EQ(DestroyPyramid(&y), 1);
    EXPECT_EQ(DestroyPyramid(&u), 1);
}

TEST(PyramidTest, LevelCountMustBeOneToSixteen) {
    std::vector<std::uint8_t> plane(64 * 48);
    const Image base{64, 48, 64, 0, plane.data()};
    // Zero, 17 and a negative count are all refused with the levels text rather than the generic
    // one.
    for (const int levels : {0, 17, -1}) {
        Pyramid pyramid{};
        EXPECT_EQ(CreatePyramid(&pyramid, &base, levels), 0) << levels;
        EXPECT_EQ(Error(), "Invalid 'levels' parameter");
    }
    for (const int levels : {1, 16}) {
        Pyramid pyramid{};
        ASSERT_EQ(CreatePyramid(&pyramid, &base, levels), 1) << levels;
        EXPECT_EQ(pyramid.count, levels);
        // Levels whose size shifts to 0 have no pixels, and reducing into them does nothing.
        EXPECT_EQ(ReducePyramid(&pyramid), 1);
        EXPECT_EQ(DestroyPyramid(&pyramid), 1);
    }
}

TEST(PyramidTest, FixationStartsAtTheCentreOfTheFrame) {
    Pyramid pyramid{};
    // Null pixels are accepted here, because only the fixation is checked; it starts at the
    // integer halves of the frame, 641 / 2 = 320 and 481 / 2 = 240.
    const Image base{641, 481, 641, 0, nullptr};
    ASSERT_EQ(CreatePyramid(&pyramid, &base, 3), 1);
    EXPECT_EQ(pyramid.x, 320);
    EXPECT_EQ(pyramid.y, 240);
    DestroyPyramid(&pyramid);
}

TEST(PyramidTest, DestroyZeroesTheRecordAndLeavesTheBase) {
    std::vector<std::uint8_t> plane(40 * 30, 7);
    const Image base{40, 30, 40, 0, plane.data()};
    Pyramid pyramid{};
    ASSERT_EQ(CreatePyramid(&pyramid, &base, 4), 1);
    // Region lists belong to the pyramid once placed.
    pyramid.regions[0] = static_cast<Rect*>(std::calloc(3, sizeof(Rect)));
    pyramid.region_counts[0] = 3;
    ASSERT_EQ(DestroyPyramid(&pyramid), 1);
    EXPECT_EQ(pyramid.count, 0);
    EXPECT_EQ(pyramid.level, nullptr);
    EXPECT_EQ(pyramid.regions, nullptr);
    EXPECT_EQ(pyramid.region_counts, nullptr);
    EXPECT_EQ(pyramid.x, 0);
    EXPECT_EQ(pyramid.y, 0);
    EXPECT_EQ(plane, std::vector<std::uint8_t>(40 * 30, 7));  // the borrowed base is still there
}

TEST(PyramidTest, SetBaseMovesOnlyLevelZero) {
    std::vector<std::uint8_t> first(16 * 16, 1), second(16 * 16, 2);
    const Image base{16, 16, 16, 0, first.data()};
    Pyramid pyramid{};
    ASSERT_EQ(CreatePyramid(&pyramid, &base, 3), 1);
    std::uint8_t* level1 = pyramid.level[1].pixels;
    // Swaps in a new borrowed base; the owned level-1 buffer keeps its address and the level count
    // stays 3.
    ASSERT_EQ(SetPyramidBase(&pyramid, second.data()), 1);
    EXPECT_EQ(pyramid.level[0].pixels, second.data());
    EXPECT_EQ(pyramid.level[1].pixels, level1);
    EXPECT_EQ(pyramid.count, 3);

    // A null base is refused with the generic text, and a null pyramid is refused as well, with
    // the base set earlier still in place.
    EXPECT_EQ(SetPyramidBase(&pyramid, nullptr), 0);
    EXPECT_EQ(Error(), "Invalid parameters");
    EXPECT_EQ(SetPyramidBase(nullptr, second.data()), 0);
    EXPECT_EQ(pyramid.level[0].pixels, second.data());
    DestroyPyramid(&pyramid);
}

TEST(PyramidTest, ReduceFillsEachLevelFromTheOneJustComputed) {
    // A fixed seed makes the random plane, and so the expected levels, the same on every run.
    std::mt19937 random(5);
    // Odd sizes exercise the rounding down at each halving.
    const int width = 101, height = 67;
    std::vector<std::uint8_t> plane(width * height);
    for (auto& b : plane) b = static_cast<std::uint8_t>(random());
    const Image base{width, height, width, 1, plane.data()};
    Pyramid pyramid{};
    ASSERT_EQ(CreatePyramid(&pyramid, &base, 5), 1);
    ASSERT_EQ(ReducePyramid(&pyramid), 1);

    // The same chain by hand, level by level.
    std::vector<std::vector<std::uint8_t>> expected(5);
    std::vector<Image> levels(5);
    levels[0] = base;
    for (int k = 1; k < 5; ++k) {
        // Level k has scale 1 + k, so it holds (width >> (k + 1)) x (height >> (k + 1)) samples;
        // for k = 1 that is 101 >> 2 = 25 by 67 >> 2 = 16. One spare byte follows, which the
        // comparison leaves out.
        expected[k].assign(static_cast<std::size_t>(width >> (k + 1)) * (height >> (k + 1)) + 1, 0);
        levels[k] = Image{width, height, width, 1 + k, expected[k].data()};
        // Each hand-made level is reduced from the previous hand-made level, not from the pyramid,
        // so a match shows ReducePyramid chains its levels the same way.
        ASSERT_EQ(Reduce(&levels[k - 1], &levels[k]), 1);
        const std::size_t bytes = expected[k].size() - 1;
        EXPECT_EQ(std::vector<std::uint8_t>(pyramid.level[k].pixels, pyramid.level[k].pixels + bytes),
                  std::vector<std::uint8_t>(expected[k].begin(), expected[k].begin() + bytes))
            << "level " << k;
    }
    DestroyPyramid(&pyramid);
}

TEST(PyramidTest, FailuresSetTheirTexts) {
    const Image base{8, 8, 8, 0, nullptr};
    Pyramid pyramid{};
    // A null pyramid and a null base both give the generic text, while a bad count gives the
    // levels text; each refusal overwrites the text.
    EXPECT_EQ(CreatePyramid(nullptr, &base, 2), 0);
    EXPECT_EQ(Error(), "Invalid parameters");
    EXPECT_EQ(CreatePyramid(&pyramid, &base, 0), 0);
    EXPECT_EQ(Error(), "Invalid 'levels' parameter");
    EXPECT_EQ(CreatePyramid(&pyramid, nullptr, 2), 0);
    EXPECT_EQ(Error(), "Invalid parameters");
    // DestroyPyramid on null returns 0; the text is only checked after the ReducePyramid refusal
    // that follows.
    EXPECT_EQ(DestroyPyramid(nullptr), 0);
    EXPECT_EQ(ReducePyramid(nullptr), 0);
    EXPECT_EQ(Error(), "Invalid parameters");

    // A level that no longer matches its neighbour cannot be reduced into.
    std::vector<std::uint8_t> plane(64);
    const Image good{8, 8, 8, 0, plane.data()};
    ASSERT_EQ(CreatePyramid(&pyramid, &good, 3), 1);
    EXPECT_EQ(Error(), "Invalid parameters");  // success leaves the text alone
    // Changing level 2's recorded width breaks its size match with level 1, so ReducePyramid fails
    // with the reduce text instead of the generic one.
    pyramid.level[2].width = 4;
    EXPECT_EQ(ReducePyramid(&pyramid), 0);
    EXPECT_EQ(Error(), "Could not reduce the image");
    DestroyPyramid(&pyramid);
}

TEST(PyramidDeathTest, ErrorTextStartsAsNoError) {
    // The "threadsafe" style runs the death-test child by re-executing the test binary, so the
    // error text is read in a fresh process before any other test has set it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child prints the text to stderr, which EXPECT_EXIT matches against "No error", and exits
    // with 0 only when the text equals it.
    EXPECT_EXIT(
        {
            std::fputs(GetFoveateError(), stderr);
            std::exit(Error() == "No error" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "No error");
}

}  // namespace
}  // namespace lumora
