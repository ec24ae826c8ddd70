/*
 * Tests for Reconstruct, ReconstructDownTo and ReconstructRows, which build a foveated frame in a
 * target pyramid from a reduced source pyramid and a mask set placed at a fixation point. The
 * fixture fills a 97 x 61 patterned input, reduces it into the source and points the target's
 * level 0 at a guarded output plane. Each test makes masks from a map, calls PlaceMasks and then a
 * reconstruct call. It compares the output with either the input or the coarsest source level
 * expanded to full size, and guard bytes around the output catch writes outside the frame.
 * Reconstruct refuses a source on which PlaceMasks has not been called.
 */
#include "engine/reconstruct.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/filter.h"
#include "engine/mask_set.h"
#include "tests/engine/owned_pyramid.h"

namespace lumora {
namespace {

using test::OwnedPyramid;

// Size of the guard on each side of the output plane; any byte in it that no longer holds
// kGuardByte means a write outside the frame.
constexpr int kGuard = 64;
constexpr std::uint8_t kGuardByte = 0xA5;

// A plane of width x height samples inside a buffer with guard bytes on both sides.
class GuardedPlane {
public:
    // The samples start zeroed so a test can tell output that was never written from output that
    // was.
    GuardedPlane(int width, int height)
        : size_(static_cast<std::size_t>(width) * height), buffer_(size_ + 2 * kGuard, kGuardByte) {
        std::memset(data(), 0, size_);
    }
    std::uint8_t* data() { return buffer_.data() + kGuard; }
    // Copies only the width x height samples, leaving out both guards.
    std::vector<std::uint8_t> contents() { return {data(), data() + size_}; }
    bool GuardsIntact() const {
        for (int i = 0; i < kGuard; ++i) {
            // Checks the guard before and the guard after the samples together, one index at a
            // time.
            if (buffer_[i] != kGuardByte || buffer_[kGuard + size_ + i] != kGuardByte) return false;
        }
        return true;
    }

private:
    std::size_t size_;
    std::vector<std::uint8_t> buffer_;
};

class OwnedMaskSet {
public:
    // Builds a uniform map of fill samples with rows padded to a multiple of four bytes (width 50
    // gives stride 52) and makes a mask set from it. The remaining CreateMaskSet arguments are
    // fixed at 0.5, 16, 32 and 0 for every set here.
    OwnedMaskSet(int width, int height, std::uint8_t fill, int levels) {
        const int stride = (width + 3) & ~3;
        std::vector<std::uint8_t> samples(static_cast<std::size_t>(stride) * height, fill);
        Image map{width, height, stride, 0, samples.data()};
        EXPECT_EQ(CreateMaskSet(&set_, &map, levels, 0.5, 16, 32, 0), 1) << GetFoveateError();
    }
    // Destroys the set whatever the creation returned.
    ~OwnedMaskSet() { DestroyMaskSet(&set_); }
    MaskSet* get() { return &set_; }

private:
    MaskSet set_{};
};

// A 97 x 61 frame (odd sizes on purpose) with a pattern that every level changes.
class ReconstructTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 97;
    static constexpr int kHeight = 61;
    static constexpr int kLevels = 4;

    ReconstructTest()
        : input_(static_cast<std::size_t>(kWidth) * kHeight),
          output_(kWidth, kHeight),
          source_(kWidth, kHeight, kLevels, input_.data()),
          target_(kWidth, kHeight, kLevels, output_.data()) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                // The values stay in 0 to 250 and vary from sample to sample in both directions.
                input_[static_cast<std::size_t>(y) * kWidth + x] =
                    static_cast<std::uint8_t>((x * 37 + y * 91 + x * y) % 251);
            }
        }
        // The source is reduced once, in the constructor, so every test reconstructs from the same
        // levels.
        EXPECT_EQ(ReducePyramid(source_.get()), 1);
    }

    // The coarsest source level expanded to full size, the picture where no mask lets detail in.
    std::vector<std::uint8_t> CoarsestExpanded() {
        std::vector<std::uint8_t> plane(input_.size());
        OwnedPyramid scratch(kWidth, kHeight, kLevels, plane.data());
        const Image& from = source_.get()->level[kLevels - 1];
        const Image& to = scratch.get()->level[kLevels - 1];
        std::memcpy(to.pixels, from.pixels,
                    static_cast<std::size_t>(from.stride >> from.scale) * (from.height >> from.scale));
        for (int i = kLevels - 1; i >= 1; --i) {
            EXPECT_EQ(Expand(&scratch.get()->level[i], &scratch.get()->level[i - 1]), 1);
        }
        return plane;
    }

    // Places the masks at (x, y) on the source, reconstructs into the target, and checks that the
    // target records the same fixation.
    void Foveate(MaskSet* set, int x, int y) {
        ASSERT_EQ(PlaceMasks(source_.get(), set, x, y), 1) << GetFoveateError();
        ASSERT_EQ(Reconstruct(source_.get(), set, target_.get()), 1) << GetFoveateError();
        EXPECT_EQ(target_.get()->x, x);
        EXPECT_EQ(target_.get()->y, y);
    }

    std::vector<std::uint8_t> input_;
    GuardedPlane output_;
    OwnedPyramid source_;
    OwnedPyramid target_;
};

TEST_F(ReconstructTest, AllZeroMapGivesTheCoarsestLevelExpanded) {
    // A 50 x 50 map of zeros; like every set here, it has one level fewer than the pyramids.
    OwnedMaskSet set(50, 50, 0, kLevels - 1);
    Foveate(set.get(), 40, 30);
    EXPECT_EQ(output_.contents(), CoarsestExpanded());
    EXPECT_TRUE(output_.GuardsIntact());
}

TEST_F(ReconstructTest, FullMapReproducesTheInputByteForByte) {
    // A map of 255 larger than twice the frame covers it wherever the fixation lies inside.
    OwnedMaskSet set(2 * kWidth + 1, 2 * kHeight + 1, 255, kLevels - 1);
    for (auto [x, y] : {std::pair{0, 0}, {48, 30}, {kWidth - 1, kHeight - 1}}) {
        // The same target is reused for each fixation, so each result must match the input
        // regardless of what the previous run wrote.
        Foveate(set.get(), x, y);
        EXPECT_EQ(output_.contents(), input_);
        EXPECT_TRUE(output_.GuardsIntact());
    }
}

TEST_F(ReconstructTest, PartlyCoveredFrameMixesDetailAndBlur) {
    // Full detail left of the fixation column, none right of it; the map's centre is column 97.
    const int width = 2 * kWidth + 1, height = 2 * kHeight + 1, stride = (width + 3) & ~3;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(stride) * height, 0);
    // Only the first 97 of the map's 195 columns are full; with the map's centre (column 97) on
    // frame column 48, map columns 0 to 96 cover frame columns up to 48 - 97 + 96 = 47.
    for (int y = 0; y < height; ++y) std::fill_n(samples.begin() + y * stride, kWidth, 255);
    Image map{width, height, stride, 0, samples.data()};
    MaskSet set{};
    ASSERT_EQ(CreateMaskSet(&set, &map, kLevels - 1, 0.5, 16, 32, 0), 1);
    Foveate(&set, 48, 30);
    const std::vector<std::uint8_t> blurred = CoarsestExpanded();
    const std::vector<std::uint8_t> output = output_.contents();
    for (int y = 0; y < kHeight; ++y) {
        // Only columns 0 to 7 are compared, far to the left of the edge of detail at column 47.
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(output[y * kWidth + x], input_[y * kWidth + x]) << x << ", " << y;
        }
    }
    // Far enough right that no finer level reaches it.
    EXPECT_EQ(std::vector<std::uint8_t>(output.begin() + kWidth - 8, output.begin() + kWidth),
              std::vector<std::uint8_t>(blurred.begin() + kWidth - 8, blurred.begin() + kWidth));
    EXPECT_TRUE(output_.GuardsIntact());
    DestroyMaskSet(&set);
}

TEST_F(ReconstructTest, FixationFarOutsideBlendsNothing) {
    OwnedMaskSet set(51, 51, 255, kLevels - 1);
    const std::vector<std::uint8_t> expected = CoarsestExpanded();
    // Points to the left, below, and far beyond both edges; a 51 x 51 map reaches the frame from
    // none of them, so only the coarsest level shows.
    for (auto [x, y] : {std::pair{-1000, 30}, {40, 5000}, {-200000000, -200000000}}) {
        Foveate(set.get(), x, y);
        EXPECT_EQ(output_.contents(), expected);
        EXPECT_TRUE(output_.GuardsIntact());
    }
}

// Stopping above level 0 leaves it for ReconstructRows, which then makes what Reconstruct makes.
TEST_F(ReconstructTest, DownToLevelOneLeavesLevelZeroForItsRows) {
    OwnedMaskSet set(2 * kWidth + 1, 2 * kHeight + 1, 255, kLevels - 1);
    ASSERT_EQ(PlaceMasks(source_.get(), set.get(), 48, 30), 1) << GetFoveateError();
    // Stops once target level 1 is filled, so level 0, the output plane, still holds its zeroed
    // start.
    ASSERT_EQ(ReconstructDownTo(source_.get(), set.get(), target_.get(), 1), 1) << GetFoveateError();
    EXPECT_EQ(output_.contents(), std::vector<std::uint8_t>(input_.size(), 0));
    // The rows call covers rows 0 to kHeight, the whole frame, and completes level 0 with the same
    // full-detail input that Reconstruct gives with this map.
    ASSERT_EQ(ReconstructRows(source_.get(), set.get(), target_.get(), 0, 0, kHeight, nullptr), 1);
    EXPECT_EQ(output_.contents(), input_);
    EXPECT_TRUE(output_.GuardsIntact());

    // A negative stopping level is refused with the generic text.
    EXPECT_EQ(ReconstructDownTo(source_.get(), set.get(), target_.get(), -1), 0);
    EXPECT_STREQ(GetFoveateError(), "Invalid parameters");
}

TEST_F(ReconstructTest, RefusesMismatchedOrUnplacedPyramids) {
    OwnedMaskSet set(51, 51, 255, kLevels - 1);
    // Before any PlaceMasks call on the source, Reconstruct refuses with the generic text.
    EXPECT_EQ(Reconstruct(source_.get(), set.get(), target_.get()), 0);
    EXPECT_STREQ(GetFoveateError(), "Invalid parameters");

    ASSERT_EQ(PlaceMasks(source_.get(), set.get(), 10, 10), 1);
    std::vector<std::uint8_t> other(input_.size());
    // A target one level shallower, and then one a column narrower, both fail the dimension check
    // with its own text.
    OwnedPyramid shallow(kWidth, kHeight, kLevels - 1, other.data());
    EXPECT_EQ(Reconstruct(source_.get(), set.get(), shallow.get()), 0);
    EXPECT_STREQ(GetFoveateError(), "Pyramid dimensions must be equal");
    OwnedPyramid narrower(kWidth - 1, kHeight, kLevels, other.data());
    EXPECT_EQ(Reconstruct(source_.get(), set.get(), narrower.get()), 0);
    EXPECT_STREQ(GetFoveateError(), "Pyramid dimensions must be equal");

    // A null source, mask set or target is each refused.
    EXPECT_EQ(Reconstruct(nullptr, set.get(), target_.get()), 0);
    EXPECT_EQ(Reconstruct(source_.get(), nullptr, target_.get()), 0);
    EXPECT_EQ(Reconstruct(source_.get(), set.get(), nullptr), 0);
    EXPECT_STREQ(GetFoveateError(), "Invalid parameters");
}

}  // namespace
}  // namespace lumora
