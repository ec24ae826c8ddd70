/*
 * Checks the mask functions against fixed numbers. GetCriticalFrequencies fills the sigma and
 * frequency arrays, and GetBlendingRatio reads them to turn a map sample into a 0..255 weight for
 * one mask. CreateMasks applies that weight and a threshold to a whole map, CropMask shrinks a
 * mask to the box around its non-zero samples, and FindRegion and CountRegions walk the runs of
 * non-empty blocks in it. A refused call returns 0 and leaves a message for GetMaskError. The
 * Plane helper owns the sample bytes that each Image here points at.
 */
#include "engine/mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace lumora {
namespace {

// Owns a stride x height byte buffer and an Image over it with scale 0. samples is declared before
// image, so it is built first and samples.data() is valid when image takes it. A copied or moved
// Plane would keep image.pixels aimed at the other object's buffer, so each one stays where it was
// made.
struct Plane {
    Plane(int width, int height, int stride, unsigned char fill = 0)
        : samples(static_cast<std::size_t>(stride) * height, fill),
          image{width, height, stride, 0, samples.data()} {}
    // Row-major with the stride as row length; nothing is bounds-checked, so x must stay below the
    // stride and y below the height.
    unsigned char& at(int x, int y) { return samples[static_cast<std::size_t>(y) * image.stride + x]; }
    std::vector<unsigned char> samples;
    Image image;
};

// Only the first few values are pinned to numbers; the loop requires each later index to halve the
// one before, so index 5 is index 0 divided by 32.
TEST(CriticalFrequencies, FollowTheResponseModel) {
    double sigmas[6];
    double frequencies[6];
    ASSERT_EQ(GetCriticalFrequencies(6, sigmas, frequencies, 0.5), 1);
    EXPECT_NEAR(sigmas[0], 0.35072496, 1e-8);
    EXPECT_NEAR(sigmas[1], 0.17536248, 1e-8);
    EXPECT_NEAR(sigmas[2], 0.08768124, 1e-8);
    EXPECT_NEAR(frequencies[0], 0.29199769, 1e-8);
    EXPECT_NEAR(frequencies[1], 0.14599884, 1e-8);
    for (int i = 1; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(sigmas[i], sigmas[0] / (1 << i));
        EXPECT_DOUBLE_EQ(frequencies[i], frequencies[0] / (1 << i));
    }
}

// A count of 1 is refused, as are a null array and criteria of 0, below 0, above 1 and NaN. Only
// the first call's message is checked.
TEST(CriticalFrequencies, RefuseBadArguments) {
    double sigmas[4];
    double frequencies[4];
    EXPECT_EQ(GetCriticalFrequencies(1, sigmas, frequencies, 0.5), 0);
    EXPECT_STREQ(GetMaskError(), "Invalid parameters");
    EXPECT_EQ(GetCriticalFrequencies(4, nullptr, frequencies, 0.5), 0);
    for (double criterion : {0.0, -0.5, 1.5, std::nan("")}) {
        EXPECT_EQ(GetCriticalFrequencies(4, sigmas, frequencies, criterion), 0) << criterion;
    }
}

// A mask index, a map sample and the weight expected for them.
struct RatioCase {
    int mask;
    int grey;
    int value;
};

// The table shows mask k at sample g giving what mask 0 gives at g x 2^k. Mask 1 at 64 gives 2, as
// mask 0 does at 128, and mask 3 at 31 (248) gives 244, between mask 0 at 224 and at 254.
TEST(BlendingRatio, MatchesTheTableForCriterionOneHalf) {
    const RatioCase cases[] = {
        {0, 0, 0},     {0, 127, 0},   {0, 128, 2},   {0, 160, 98},  {0, 191, 157},
        {0, 224, 208}, {0, 254, 253}, {0, 255, 255}, {1, 63, 0},    {1, 64, 2},
        {1, 96, 159},  {1, 127, 253}, {1, 128, 255}, {1, 255, 255}, {3, 15, 0},
        {3, 16, 2},    {3, 31, 244},  {3, 32, 255},  {3, 255, 255},
    };
    double sigmas[5];
    double frequencies[5];
    // Five levels, so mask index 3 is still accepted here; with four levels it is refused below.
    ASSERT_EQ(GetCriticalFrequencies(5, sigmas, frequencies, 0.5), 1);
    for (const RatioCase& c : cases) {
        int value = -1;
        ASSERT_EQ(GetBlendingRatio(c.mask, c.grey, 5, sigmas, frequencies, 0.5, &value), 1);
        EXPECT_EQ(value, c.value) << "mask " << c.mask << " sample " << c.grey;
    }
    // Every sample of mask 0 between 0 and 127 is 0 as well.
    for (int grey = 0; grey < 128; ++grey) {
        int value = -1;
        ASSERT_EQ(GetBlendingRatio(0, grey, 5, sigmas, frequencies, 0.5, &value), 1);
        EXPECT_EQ(value, 0) << grey;
    }
}

// With criterion 1 the weight is 255 for every mask and sample tried.
TEST(BlendingRatio, CriterionOneKeepsEverything) {
    double sigmas[4];
    double frequencies[4];
    ASSERT_EQ(GetCriticalFrequencies(4, sigmas, frequencies, 1.0), 1);
    for (int mask = 0; mask < 3; ++mask) {
        for (int grey : {0, 1, 100, 255}) {
            int value = -1;
            ASSERT_EQ(GetBlendingRatio(mask, grey, 4, sigmas, frequencies, 1.0, &value), 1);
            EXPECT_EQ(value, 255);
        }
    }
}

// With four levels only indices 0 to 2 are valid, samples must lie in 0..255, and a null output
// pointer is refused.
TEST(BlendingRatio, RefusesIndexOrSampleOutOfRange) {
    double sigmas[4];
    double frequencies[4];
    ASSERT_EQ(GetCriticalFrequencies(4, sigmas, frequencies, 0.5), 1);
    int value = 0;
    for (auto [mask, grey] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 256}}) {
        EXPECT_EQ(GetBlendingRatio(mask, grey, 4, sigmas, frequencies, 0.5, &value), 0);
        EXPECT_STREQ(GetMaskError(), "Invalid parameters");
    }
    EXPECT_EQ(GetBlendingRatio(0, 0, 4, sigmas, frequencies, 0.5, nullptr), 0);
}

// The map's padding bytes are 0xEE, yet every mask must come back with the same stride and zero
// padding. Threshold 0 keeps the table's weights, and threshold 200 clears 98 and 157 but keeps
// 208.
TEST(CreateMasks, AppliesTheThresholdAndLeavesRowPaddingZero) {
    // One row of the samples 160, 191, 224, 255 with a stride of 8.
    Plane map(4, 1, 8, 0xEE);
    const unsigned char row[] = {160, 191, 224, 255};
    std::memcpy(map.samples.data(), row, 4);

    struct Case {
        int threshold;
        std::vector<unsigned char> mask0;
    } const cases[] = {{0, {98, 157, 208, 255, 0, 0, 0, 0}}, {200, {0, 0, 208, 255, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        Image* masks = nullptr;
        // The count argument is the number of masks made; here it is 2, so masks[0] and masks[1]
        // both exist and FreeMasks is given the same count.
        ASSERT_EQ(CreateMasks(&masks, &map.image, 2, 0.5, c.threshold), 1) << GetMaskError();
        EXPECT_EQ(masks[0].width, 4);
        EXPECT_EQ(masks[0].height, 1);
        EXPECT_EQ(masks[0].stride, 8);
        EXPECT_EQ(masks[0].scale, 0);
        EXPECT_EQ(std::vector<unsigned char>(masks[0].pixels, masks[0].pixels + 8), c.mask0);
        // Mask 1 is full wherever the sample reaches 128.
        EXPECT_EQ(std::vector<unsigned char>(masks[1].pixels, masks[1].pixels + 4),
                  std::vector<unsigned char>(4, 255));
        EXPECT_EQ(FreeMasks(masks, 2), 1);
    }
}

// Each bad case fails with its own message and leaves the output pointer null. 0 and 17 levels are
// refused, and so is any criterion outside (0, 1], NaN included.
TEST(CreateMasks, RefusesBadLevelsAndCriterion) {
    Plane map(3, 3, 4, 255);
    Image* masks = nullptr;
    struct Case {
        int levels;
        double criterion;
        const char* error;
    } const cases[] = {
        {0, 0.5, "Invalid 'levels' parameter"},      {17, 0.5, "Invalid 'levels' parameter"},
        {4, 0.0, "Invalid 'criterion' parameter"},   {4, 1.01, "Invalid 'criterion' parameter"},
        {4, -2.0, "Invalid 'criterion' parameter"},  {4, std::nan(""), "Invalid 'criterion' parameter"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CreateMasks(&masks, &map.image, c.levels, c.criterion, 0), 0);
        EXPECT_STREQ(GetMaskError(), c.error);
        EXPECT_EQ(masks, nullptr);
    }
    // A null output pointer or a null map is refused.
    EXPECT_EQ(CreateMasks(nullptr, &map.image, 4, 0.5, 0), 0);
    EXPECT_STREQ(GetMaskError(), "Invalid parameters");
    EXPECT_EQ(CreateMasks(&masks, nullptr, 4, 0.5, 0), 0);
}

// The non-zero samples at (3,1) and (7,4) span columns 3..7 and rows 1..4, giving the box 5 x 4.
// Its stride rounds 5 up to 8. The pixels come from malloc and are released with free, because
// CropMask replaces image.pixels with the cropped copy.
TEST(CropMask, KeepsTheBoundingBoxWithAStrideRoundedUpToFour) {
    Plane mask(10, 6, 12);
    mask.at(3, 1) = 7;
    mask.at(7, 4) = 9;
    auto* pixels = static_cast<unsigned char*>(std::malloc(mask.samples.size()));
    std::memcpy(pixels, mask.samples.data(), mask.samples.size());
    Image image{10, 6, 12, 0, pixels};
    int x, y, w, h;
    ASSERT_EQ(CropMask(&image, &x, &y, &w, &h), 1);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{3, 1, 5, 4}));
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 4);
    EXPECT_EQ(image.stride, 8);
    std::vector<unsigned char> expected(32, 0);
    expected[0] = 7;
    // (7,4) lands at row 4 - 1 = 3 and column 7 - 3 = 4 of the cropped mask.
    expected[3 * 8 + 4] = 9;
    EXPECT_EQ(std::vector<unsigned char>(image.pixels, image.pixels + 32), expected);
    std::free(image.pixels);
}

// A mask with no zero sample keeps its own pointer and stride. An all-zero mask gets a zero
// rectangle, zero sizes and null pixels.
TEST(CropMask, LeavesAFullMaskAloneAndEmptiesAZeroMask) {
    Plane full(5, 2, 8, 1);
    auto* pixels = static_cast<unsigned char*>(std::malloc(16));
    std::memcpy(pixels, full.samples.data(), 16);
    Image image{5, 2, 8, 0, pixels};
    int x, y, w, h;
    ASSERT_EQ(CropMask(&image, &x, &y, &w, &h), 1);
    EXPECT_EQ(image.pixels, pixels);
    EXPECT_EQ(image.stride, 8);
    std::free(image.pixels);

    Image zero{5, 2, 8, 0, static_cast<unsigned char*>(std::calloc(16, 1))};
    ASSERT_EQ(CropMask(&zero, &x, &y, &w, &h), 1);
    EXPECT_EQ((std::vector<int>{x, y, w, h, zero.width, zero.height, zero.stride}),
              (std::vector<int>(7, 0)));
    EXPECT_EQ(zero.pixels, nullptr);

    EXPECT_EQ(CropMask(nullptr, &x, &y, &w, &h), 0);
    EXPECT_STREQ(GetMaskError(), "Invalid parameters");
}

// (1,1,3,3) is accepted and copies the fill value 3. The two refused calls each have their third
// argument below their first or their fourth below their second.
TEST(CopyRegion, RefusesARectangleOutsideTheSource) {
    Plane source(4, 4, 4, 3);
    unsigned char destination[16] = {};
    EXPECT_EQ(CopyRegion(&source.image, 1, 1, 3, 3, 4, destination), 1);
    EXPECT_EQ(destination[0], 3);
    EXPECT_EQ(CopyRegion(&source.image, 2, 0, 1, 3, 4, destination), 0);
    EXPECT_EQ(CopyRegion(&source.image, 0, 2, 3, 1, 4, destination), 0);
    EXPECT_EQ(CopyRegion(&source.image, 0, 0, 1, 1, 4, nullptr), 0);
    EXPECT_STREQ(GetMaskError(), "Invalid parameters");
}

// Frame size, the samples set to 1, the block size, and the runs expected in order with exclusive
// x2 and y2.
struct RegionCase {
    const char* name;
    int width, height;
    std::vector<std::pair<int, int>> samples;
    int block_width, block_height;
    std::vector<Rect> regions;
};

// Two samples 16 columns apart at 5 and 40 leave block 16..32 empty and give two runs, while 5 and
// 20 fall in adjacent blocks and merge into 0..32. The clipped case cuts block 16..32 to the 20 x
// 10 frame. In the 8 x 8 case with 2 x 4 blocks, the first block row gives runs 0..2 and 6..8, and
// the second gives 2..4 for the sample at (3,5).
TEST(FindRegion, YieldsRunsOfNonEmptyBlocksInRasterOrder) {
    const RegionCase cases[] = {
        {"columns 5 and 40", 64, 32, {{5, 0}, {40, 31}}, 16, 32, {{0, 0, 16, 32}, {32, 0, 48, 32}}},
        {"columns 5 and 20", 64, 32, {{5, 3}, {20, 9}}, 16, 32, {{0, 0, 32, 32}}},
        {"clipped block", 20, 10, {{18, 9}}, 16, 32, {{16, 0, 20, 10}}},
        {"rows and runs", 8, 8, {{0, 0}, {7, 0}, {3, 5}}, 2, 4,
         {{0, 0, 2, 4}, {6, 0, 8, 4}, {2, 4, 4, 8}}},
        {"empty", 8, 8, {}, 2, 2, {}},
        {"block of zero width", 8, 8, {{1, 1}}, 0, 2, {}},
        {"block of negative height", 8, 8, {{1, 1}}, 2, -1, {}},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The stride is the width rounded up to a multiple of 4, e.g. 20 to 20 and 8 to 8.
        Plane mask(c.width, c.height, (c.width + 3) & ~3);
        for (auto [x, y] : c.samples) mask.at(x, y) = 1;
        std::vector<Rect> found;
        Rect r{};
        int x = 0, y = 0;
        while (FindRegion(&mask.image, x, y, c.block_width, c.block_height, &r)) {
            found.push_back(r);
            // Stops the walk if FindRegion keeps answering.
            ASSERT_LE(found.size(), 16u);
            // The next search resumes at the end of the run, on the same block row.
            x = r.x2;
            y = r.y1;
        }
        ASSERT_EQ(found.size(), c.regions.size());
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].x1, c.regions[i].x1);
            EXPECT_EQ(found[i].y1, c.regions[i].y1);
            EXPECT_EQ(found[i].x2, c.regions[i].x2);
            EXPECT_EQ(found[i].y2, c.regions[i].y2);
        }
        // CountRegions must agree with the number of runs the walk found.
        EXPECT_EQ(CountRegions(&mask.image, c.block_width, c.block_height),
                  static_cast<int>(c.regions.size()));
    }
}

// Starting at column 16 skips the run in block 0, so the first run found begins at 32. Starting at
// 48 finds nothing, as 48..64 is empty and the 32-row frame has no second block row.
TEST(FindRegion, StartsWithinABlockRowAtTheGivenColumn) {
    Plane mask(64, 32, 64);
    mask.at(5, 0) = 1;
    mask.at(40, 0) = 1;
    Rect r{};
    ASSERT_EQ(FindRegion(&mask.image, 16, 0, 16, 32, &r), 1);
    EXPECT_EQ(r.x1, 32);
    EXPECT_EQ(FindRegion(&mask.image, 48, 0, 16, 32, &r), 0);
}

}  // namespace
}  // namespace lumora
