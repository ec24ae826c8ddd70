/*
 * Tests that mask sets built from a map hold the expected masks, centres and region lists, and
 * that PlaceMasks turns them into clipped, grid-aligned regions on a pyramid that CountBits then
 * sums. The calls run in order: CreateMaskSet, then PlaceMasks onto a pyramid, then CountBits. Map
 * supplies the input image, while OwnedMaskSet and OwnedPyramid release what each test builds even
 * when an ASSERT returns early. Refusals are checked through return value 0 and the text from
 * GetFoveateError.
 */
#include "engine/mask_set.h"
#include "tests/engine/owned_pyramid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumora {
namespace {

using test::OwnedPyramid;

// Rows are padded to a multiple of 4 bytes, so a width of 101 gives stride 104; stride and samples
// are declared before image because image is built from both.
struct Map {
    Map(int width, int height, unsigned char fill = 0)
        : stride((width + 3) & ~3),
          samples(static_cast<std::size_t>(stride) * height, fill),
          image{width, height, stride, 0, samples.data()} {}
    int stride;
    std::vector<std::uint8_t> samples;
    Image image;
};

// A 101 x 101 map whose only non-zero sample is a 255 at (60, 40).
Map SingleSampleMap() {
    Map map(101, 101);
    map.samples[40 * map.stride + 60] = 255;
    map.image.pixels = map.samples.data();
    return map;
}

// set_ starts zeroed, which the refusal test relies on when it expects masks to stay null after
// CreateMaskSet fails.
class OwnedMaskSet {
public:
    OwnedMaskSet() = default;
    ~OwnedMaskSet() { DestroyMaskSet(&set_); }
    MaskSet* get() { return &set_; }
    const MaskSet& operator*() const { return set_; }

private:
    MaskSet set_{};
};

// Comparing rectangles as text lets a failing EXPECT_EQ print all four coordinates.
std::string Describe(const Rect& r) {
    std::string text = "(";
    text += std::to_string(r.x1) + ", " + std::to_string(r.y1) + ", " + std::to_string(r.x2) + ", " +
            std::to_string(r.y2) + ")";
    return text;
}

// The lone sample gives a 1 x 1 mask at every level, with stride 4 from the row padding. Its
// centre is the map middle (50, 50) minus the sample at (60, 40), which gives (-10, 10).
TEST(MaskSet, SingleSampleMapGivesOnePixelMasks) {
    Map map = SingleSampleMap();
    OwnedMaskSet set;
    ASSERT_EQ(CreateMaskSet(set.get(), &map.image, 4, 0.5, 16, 32, 0), 1) << GetFoveateError();
    ASSERT_EQ((*set).count, 4);
    for (int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const Image& mask = (*set).masks[n];
        EXPECT_EQ(mask.width, 1);
        EXPECT_EQ(mask.height, 1);
        EXPECT_EQ(mask.stride, 4);
        EXPECT_EQ(mask.scale, 0);
        EXPECT_EQ(mask.pixels[0], 255);
        EXPECT_EQ((*set).centre_x[n], -10);
        EXPECT_EQ((*set).centre_y[n], 10);
        ASSERT_EQ((*set).region_counts[n], 1);
        EXPECT_EQ(Describe((*set).regions[n][0]), "(0, 0, 1, 1)");
    }
}

// With no non-zero sample the masks are empty and the centre is the map middle, 100 / 2 = 50.
TEST(MaskSet, AllZeroMapGivesEmptyMasksCentredOnTheMap) {
    Map map(101, 101);
    OwnedMaskSet set;
    ASSERT_EQ(CreateMaskSet(set.get(), &map.image, 4, 0.5, 16, 32, 0), 1) << GetFoveateError();
    for (int n = 0; n < 4; ++n) {
        const Image& mask = (*set).masks[n];
        EXPECT_EQ(mask.width * mask.height, 0);
        EXPECT_EQ(mask.stride, 0);
        EXPECT_EQ((*set).region_counts[n], 0);
        EXPECT_EQ((*set).centre_x[n], 50);
        EXPECT_EQ((*set).centre_y[n], 50);
    }
}

// A full 64 x 64 map with 4 x 4 blocks gives full-width strips whose height is 4 << n, so the
// counts are 64 / 4, 64 / 8 and 64 / 16.
TEST(MaskSet, BlocksGrowWithTheLevel) {
    Map map(64, 64, 255);
    OwnedMaskSet set;
    ASSERT_EQ(CreateMaskSet(set.get(), &map.image, 3, 0.5, 4, 4, 0), 1) << GetFoveateError();
    const int expected_counts[] = {16, 8, 4};
    for (int n = 0; n < 3; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ((*set).region_counts[n], expected_counts[n]);
        const int block = 4 << n;
        for (int j = 0; j < expected_counts[n]; ++j) {
            const Rect& r = (*set).regions[n][j];
            EXPECT_EQ(Describe(r), Describe(Rect{0, j * block, 64, (j + 1) * block}));
        }
    }
}

// A block side of zero or less is not refused; it only leaves every level without regions.
TEST(MaskSet, BlockSizeOfZeroGivesNoRegions) {
    Map map(64, 64, 255);
    for (auto [w, h] : {std::pair{0, 32}, {16, 0}, {-4, 32}}) {
        OwnedMaskSet set;
        ASSERT_EQ(CreateMaskSet(set.get(), &map.image, 2, 0.5, w, h, 0), 1);
        EXPECT_EQ((*set).region_counts[0], 0);
        EXPECT_EQ((*set).region_counts[1], 0);
    }
}

// Levels 0 and 17 fall outside the accepted range, as do criteria of 0, 1.5 and -1. Each refusal
// leaves masks null.
TEST(MaskSet, RefusesBadSettingsBeforeBuildingAnyMask) {
    Map map(16, 16, 255);
    struct Case {
        int levels;
        double criterion;
        const char* error;
    } const cases[] = {
        {0, 0.5, "Invalid 'levels' parameter"},     {17, 0.5, "Invalid 'levels' parameter"},
        {4, 0.0, "Invalid 'criterion' parameter"},  {4, 1.5, "Invalid 'criterion' parameter"},
        {4, -1.0, "Invalid 'criterion' parameter"},
    };
    for (const Case& c : cases) {
        OwnedMaskSet set;
        EXPECT_EQ(CreateMaskSet(set.get(), &map.image, c.levels, c.criterion, 16, 32, 0), 0);
        EXPECT_STREQ(GetFoveateError(), c.error);
        EXPECT_EQ((*set).masks, nullptr);
    }
    OwnedMaskSet set;
    EXPECT_EQ(CreateMaskSet(set.get(), nullptr, 4, 0.5, 16, 32, 0), 0);
    EXPECT_STREQ(GetFoveateError(), "Invalid parameters");
    EXPECT_EQ(CreateMaskSet(nullptr, &map.image, 4, 0.5, 16, 32, 0), 0);
    EXPECT_EQ(DestroyMaskSet(nullptr), 0);
}

// Level 0 lands at the fixation plus the offset, 320 + 10 and 240 - 10. Each level n then snaps to
// multiples of 2^n, for example 230 becomes 224 at level 3. CountBits adds 8 bits per pixel for
// that one pixel and for the coarsest level of 640 / 16 by 480 / 16, which is counted in full.
TEST(PlaceMasks, AlignsTheSingleSampleToEachLevelGrid) {
    Map map = SingleSampleMap();
    OwnedMaskSet set;
    ASSERT_EQ(CreateMaskSet(set.get(), &map.image, 4, 0.5, 16, 32, 0), 1);
    OwnedPyramid pyramid(640, 480, 5);
    ASSERT_EQ(PlaceMasks(pyramid.get(), set.get(), 320, 240), 1) << GetFoveateError();
    const char* expected[] = {"(330, 230, 331, 231)", "(330, 230, 330, 230)",
                              "(328, 228, 328, 228)", "(328, 224, 328, 224)"};
    for (int n = 0; n < 4; ++n) {
        ASSERT_EQ(pyramid.get()->region_counts[n], 1);
        EXPECT_EQ(Describe(pyramid.get()->regions[n][0]), expected[n]) << n;
    }
    EXPECT_EQ(pyramid.get()->x, 320);
    EXPECT_EQ(pyramid.get()->y, 240);
    std::int64_t bits = -1;
    ASSERT_EQ(CountBits(pyramid.get(), &bits), 1);
    EXPECT_EQ(bits, 8 * 1 + 8 * 40 * 30);
    EXPECT_EQ(bits / 8, 1 + 40 * 30);
}

// The extreme fixations include the int limits. Whatever the fixation, the 16 x 12 coarsest level
// is always counted, and the other regions must stay within the 64 x 48 frame.
TEST(PlaceMasks, ClipsToTheFrameWhateverTheFixation) {
    Map map(101, 101, 255);
    OwnedMaskSet set;
    ASSERT_EQ(CreateMaskSet(set.get(), &map.image, 2, 0.5, 16, 32, 0), 1);
    OwnedPyramid pyramid(64, 48, 3);
    struct Case {
        int x, y;
        std::int64_t bits;
    } const cases[] = {
        {-100000, 20, 8 * 16 * 12},          {20, 2147483647, 8 * 16 * 12},
        {-2147483647 - 1, -5, 8 * 16 * 12},  {32, 24, 8 * (64 * 48 + 32 * 24 + 16 * 12)},
        {-40, -40, 8 * (11 * 11 + 5 * 5 + 16 * 12)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        ASSERT_EQ(PlaceMasks(pyramid.get(), set.get(), c.x, c.y), 1);
        for (int n = 0; n < 2; ++n) {
            for (int j = 0; j < pyramid.get()->region_counts[n]; ++j) {
                const Rect& r = pyramid.get()->regions[n][j];
                EXPECT_TRUE(0 <= r.x1 && r.x1 <= r.x2 && r.x2 <= 64) << Describe(r);
                EXPECT_TRUE(0 <= r.y1 && r.y1 <= r.y2 && r.y2 <= 48) << Describe(r);
            }
        }
        std::int64_t bits = -1;
        ASSERT_EQ(CountBits(pyramid.get(), &bits), 1);
        EXPECT_EQ(bits, c.bits);
    }
}

// The region lists allocated on the first call are reused unchanged by the second. With no
// regions, only the coarsest 40 x 30 level adds bits.
TEST(PlaceMasks, AllocatesOnlyOnTheFirstCall) {
    Map map(101, 101);  // no regions at all
    OwnedMaskSet set;
    ASSERT_EQ(CreateMaskSet(set.get(), &map.image, 4, 0.5, 16, 32, 0), 1);
    OwnedPyramid pyramid(640, 480, 5);
    ASSERT_EQ(PlaceMasks(pyramid.get(), set.get(), 0, 0), 1);
    std::vector<Rect*> lists(pyramid.get()->regions, pyramid.get()->regions + 4);
    for (Rect* list : lists) EXPECT_NE(list, nullptr);
    ASSERT_EQ(PlaceMasks(pyramid.get(), set.get(), 100, 100), 1);
    EXPECT_EQ(std::vector<Rect*>(pyramid.get()->regions, pyramid.get()->regions + 4), lists);
    std::int64_t bits = -1;
    ASSERT_EQ(CountBits(pyramid.get(), &bits), 1);
    EXPECT_EQ(bits, 8 * 40 * 30);
}

// CountBits refuses a pyramid that has not been through PlaceMasks.
TEST(PlaceMasks, RefusesWhatItCannotPlace) {
    Map map = SingleSampleMap();
    OwnedMaskSet set;
    ASSERT_EQ(CreateMaskSet(set.get(), &map.image, 2, 0.5, 16, 32, 0), 1);
    OwnedPyramid unplaced(64, 64, 3);
    std::int64_t bits = -1;
    EXPECT_EQ(CountBits(unplaced.get(), &bits), 0);
    EXPECT_STREQ(GetFoveateError(), "Invalid parameters");

    // A 5-level pyramid needs one mask per level except the coarsest.
    OwnedPyramid deep(64, 64, 5);  // needs 4 masks, the set has 2
    EXPECT_EQ(PlaceMasks(deep.get(), set.get(), 0, 0), 0);
    EXPECT_EQ(PlaceMasks(nullptr, set.get(), 0, 0), 0);
    EXPECT_EQ(PlaceMasks(unplaced.get(), nullptr, 0, 0), 0);
    EXPECT_STREQ(GetFoveateError(), "Invalid parameters");
}

}  // namespace
}  // namespace lumora
