/*
 * Checks the pyramid filter kernels (Reduce, Expand, Blend, their row-band forms and MaskRowSpans)
 * against small per-pixel references and worked examples. Level pairs an Image with the vector
 * behind its pixels and addresses samples at the level's own scale, so one frame size and stride
 * give a fine level at scale s and a coarse one at s + 1. The randomised sweeps seed std::mt19937
 * with fixed values, so a failure repeats exactly, and compare whole byte buffers, padding
 * included, so a kernel that writes bytes the reference leaves alone fails too. Failures are
 * checked through the 0 or 1 results and GetFilterError's text.
 */
#include "engine/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace lumora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A level of a frame: the Image record plus the storage behind its pixels.
struct Level {
    Image image{};
    Bytes bytes;

    Level(int width, int height, int stride, int scale) {
        image = Image{width, height, stride, scale, nullptr};
        const int rows = height >> scale;
        const int row_bytes = stride >> scale;
        // Rows and row bytes are the frame height and stride shifted by the scale, so a 5-high
        // frame at scale 1 stores 2 rows. The extra byte keeps the buffer non-empty, so pixels
        // points into storage even for a level of zero rows or columns.
        bytes.assign(static_cast<std::size_t>(std::max(rows, 0)) * std::max(row_bytes, 0) + 1, 0);
        image.pixels = bytes.data();
    }
    // Level (column x, row y) in level pixels.
    std::uint8_t& At(int x, int y) { return bytes[y * (image.stride >> image.scale) + x]; }
    // Level sizes floor the frame size: a 5-wide frame at scale 1 is 2 samples wide.
    int Width() const { return image.width >> image.scale; }
    int Height() const { return image.height >> image.scale; }

    // Rows of level pixels, ignoring the bytes past the width.
    std::vector<Bytes> Rows() {
        std::vector<Bytes> rows;
        for (int y = 0; y < Height(); ++y) {
            Bytes row;
            for (int x = 0; x < Width(); ++x) row.push_back(At(x, y));
            rows.push_back(row);
        }
        return rows;
    }
    // Only the samples listed are written, so padding and any samples past a short list keep their
    // contents.
    void Fill(const std::vector<Bytes>& rows) {
        for (int y = 0; y < static_cast<int>(rows.size()); ++y) {
            for (int x = 0; x < static_cast<int>(rows[y].size()); ++x) At(x, y) = rows[y][x];
        }
    }
};

// ---------------------------------------------------------------------------------------------
// Plain references, one pixel at a time, written straight from the filter rules. They keep every
// step of the rules (including the provisional borders and the interleaved a, b, c, d sweep)
// so that the real kernels, which reorder and batch the work, can be checked against them.

void ReferenceReduce(Level& src, Level& dst) {
    // Each coarse sample is a separable 1-2-1 by 1-2-1 kernel over the fine samples from 2X and 2Y
    // onward, weights summing to 16; taps past the last fine row or column repeat it. The loop
    // bounds floor, so an odd fine level of 5 gives 2 coarse samples.
    const int w = src.Width(), h = src.Height();
    for (int Y = 0; Y < (h >> 1); ++Y) {
        for (int X = 0; X < (w >> 1); ++X) {
            const int rows[3] = {2 * Y, std::min(2 * Y + 1, h - 1), std::min(2 * Y + 2, h - 1)};
            const int cols[3] = {2 * X, std::min(2 * X + 1, w - 1), std::min(2 * X + 2, w - 1)};
            const int weight[3] = {1, 2, 1};
            int sum = 0;
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j < 3; ++j) sum += weight[i] * weight[j] * src.At(cols[j], rows[i]);
            }
            // Adding 8 before the shift by 4 divides by 16 and rounds halves up.
            dst.At(X, Y) = static_cast<std::uint8_t>((sum + 8) >> 4);
        }
    }
}

void ReferenceExpand(Level& coarse, Level& fine) {
    const int W = fine.Width(), H = fine.Height();
    const int cW = W >> 1, cH = H >> 1;
    // A coarse level narrower or lower than 2 samples returns at once and leaves the fine level
    // untouched.
    if (cW < 2 || cH < 2) return;
    // C reads coarse samples unclamped, for the interior sweep, while Cc clamps to the last coarse
    // row and column for the provisional borders.
    auto C = [&](int col, int row) -> int { return coarse.At(col, row); };
    auto Cc = [&](int col, int row) -> int { return coarse.At(std::min(col, cW - 1), std::min(row, cH - 1)); };
    auto F = [&](int col, int row) -> std::uint8_t& { return fine.At(col, row); };
    // Provisional borders come first: each edge column and row takes the nearest coarse sample.
    // They are overwritten at the end, but the sweep reads them (row 0 when i is 1, column 0 when
    // e is 2), so they shape the interior.
    for (int y = 0; y < H; ++y) {
        F(0, y) = Cc(0, y >> 1);
        F(W - 1, y) = Cc((W - 1) / 2, y >> 1);
    }
    for (int x = 0; x < W; ++x) {
        F(x, 0) = Cc(x >> 1, 0);
        F(x, H - 1) = Cc(x >> 1, (H - 1) / 2);
    }
    // The sweep takes odd fine rows i with row i + 1 and, within them, even columns e with column
    // e - 1. Order matters: each 2 x 2 step first sets the even-even sample from the four coarse
    // samples around it, then derives the other three from it and fine neighbours already written.
    for (int i = 1; i < H - 2; i += 2) {
        const int m = i / 2;
        int e = 2;
        // ((W - 4) >> 1) + 1 steps put e at 2, 4 and on, ending at W - 2 for even W and W - 3 for
        // odd W; rows likewise stop at H - 2 or H - 3.
        for (int n = 0; n < ((W - 4) >> 1) + 1; ++n, e += 2) {
            const int k = e / 2;
            // Every average adds 2 before dividing by 4, rounding halves up: coarse {{0, 100},
            // {200, 40}} gives (100 + 40 + 0 + 200 + 2) / 4 = 85 at fine (2, 2).
            F(e, i + 1) = static_cast<std::uint8_t>((C(k, m) + C(k, m + 1) + C(k - 1, m) + C(k - 1, m + 1) + 2) / 4);
            // In the same example this reads provisional row 0: (100 + 100 + 85 + 0 + 2) / 4 = 71
            // at (2, 1).
            F(e, i) = static_cast<std::uint8_t>((F(e, i - 1) + C(k, m) + F(e, i + 1) + C(k - 1, m) + 2) / 4);
            F(e - 1, i + 1) =
                static_cast<std::uint8_t>((C(k - 1, m) + C(k - 1, m + 1) + F(e, i + 1) + F(e - 2, i + 1) + 2) / 4);
            F(e - 1, i) = static_cast<std::uint8_t>((F(e, i) + F(e - 2, i) + F(e, i + 1) + F(e - 1, i - 1) + 2) / 4);
        }
    }
    // Final borders copy the nearest swept column and row over the provisional ones. With an odd
    // width the sweep stops at W - 3, so column W - 2 is copied from it first and W - 1 then
    // copies W - 2; rows follow the same rule with H.
    for (int y = 0; y < H; ++y) {
        F(0, y) = F(1, y);
        if (W % 2 == 1) F(W - 2, y) = F(W - 3, y);
        F(W - 1, y) = F(W - 2, y);
    }
    for (int x = 0; x < W; ++x) {
        F(x, 0) = F(x, 1);
        if (H % 2 == 1) F(x, H - 2) = F(x, H - 3);
        F(x, H - 1) = F(x, H - 2);
    }
}

// Rect and origin are in frame units; without a rect the whole frame is blended. The loops step
// one destination level sample, 1 << s units, at a time, mapping unit x to level sample x >> s and
// to mask sample (x >> t) - (ox >> t), so the origin is floored to the mask's scale before
// subtracting.
void ReferenceBlend(Level& src, Level& dst, Level& mask, const Rect* rect, int ox, int oy) {
    int x1 = 0, y1 = 0, x2 = src.image.width, y2 = src.image.height;
    if (rect != nullptr) x1 = rect->x1, y1 = rect->y1, x2 = rect->x2, y2 = rect->y2;
    const int s = dst.image.scale, t = mask.image.scale, step = 1 << s;
    for (int y = y1; y < y2; y += step) {
        // A row past the destination level, or past the mask's last row, ends the loop since later
        // units only map further on; rows before the mask are skipped. Columns follow the same
        // rule.
        if ((y >> s) >= dst.Height()) break;
        const int my = (y >> t) - (oy >> t);
        if (my < 0) continue;
        if (my >= mask.Height()) break;
        for (int x = x1; x < x2; x += step) {
            if ((x >> s) >= dst.Width()) break;
            const int mx = (x >> t) - (ox >> t);
            if (mx < 0) continue;
            if (mx >= mask.Width()) break;
            const int u = mask.At(mx, my), a = src.At(x >> s, y >> s), b = dst.At(x >> s, y >> s);
            // The weighted mean divides by 255 and truncates, so u = 255 copies a and u = 0 keeps
            // b.
            dst.At(x >> s, y >> s) = static_cast<std::uint8_t>((a * u + b * (255 - u)) / 255);
        }
    }
}

// ---------------------------------------------------------------------------------------------

TEST(FilterTest, ReduceOfTwoByTwoRepeatsTheLastTap) {
    // Both levels share a 2 x 2 frame, so at scale 1 the coarse level is one sample. Taps are
    // columns and rows 0, 1, 1, so each row sums 0 + 3 * 255 = 765, the three row weights make
    // 3060, and (3060 + 8) >> 4 = 191.
    Level fine(2, 2, 2, 0), coarse(2, 2, 2, 1);
    fine.Fill({{0, 255}, {0, 255}});
    ASSERT_EQ(Reduce(&fine.image, &coarse.image), 1);
    EXPECT_EQ(coarse.At(0, 0), 191);
}

struct ExpandCase {
    std::vector<Bytes> coarse;
    int fine_width, fine_height;
    std::vector<Bytes> fine;
};

class ExpandExamples : public testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandExamples, GivesTheKnownPicture) {
    const ExpandCase& c = GetParam();
    // The coarse level comes from the fine frame size at scale 1, so a 5 x 5 fine level sits over
    // a 2 x 2 coarse one and its odd last row and column come only from the border copies.
    Level coarse(c.fine_width, c.fine_height, c.fine_width, 1);
    Level fine(c.fine_width, c.fine_height, c.fine_width, 0);
    coarse.Fill(c.coarse);
    std::fill(fine.bytes.begin(), fine.bytes.end(), 0xA5);  // old contents must not show through
    ASSERT_EQ(Expand(&coarse.image, &fine.image), 1);
    EXPECT_EQ(fine.Rows(), c.fine);
}

// In the 4 x 4 case the sweep runs once (i = 1, e = 2): (2, 2) is 85, (2, 1) is 71, (1, 2) is (0 +
// 200 + 85 + 200 + 2) / 4 = 121 and (1, 1) is (71 + 0 + 85 + 0 + 2) / 4 = 39; the border copies
// then double each row and column.
INSTANTIATE_TEST_SUITE_P(
    Filter, ExpandExamples,
    testing::Values(ExpandCase{{{0, 100}, {200, 40}},
                               4,
                               4,
                               {{39, 39, 71, 71}, {39, 39, 71, 71}, {121, 121, 85, 85}, {121, 121, 85, 85}}},
                    ExpandCase{{{0, 100}, {200, 40}},
                               5,
                               5,
                               {{39, 39, 71, 71, 71},
                                {39, 39, 71, 71, 71},
                                {121, 121, 85, 85, 85},
                                {121, 121, 85, 85, 85},
                                {121, 121, 85, 85, 85}}},
                    ExpandCase{{{10, 20, 30}, {40, 50, 60}, {70, 80, 90}},
                               6,
                               6,
                               {{18, 18, 20, 28, 30, 30},
                                {18, 18, 20, 28, 30, 30},
                                {30, 30, 30, 35, 40, 40},
                                {44, 44, 45, 51, 55, 55},
                                {60, 60, 60, 65, 70, 70},
                                {60, 60, 60, 65, 70, 70}}}));

TEST(FilterTest, ExpandFromACoarseLevelUnderTwoPixelsLeavesTheFineLevelAlone) {
    // Fine sizes whose coarse level is 1 pixel wide or high (or empty).
    const int sizes[][2] = {{2, 8}, {3, 8}, {8, 2}, {8, 3}, {1, 1}, {3, 3}, {0, 5}};
    for (const auto& size : sizes) {
        // Every byte, padding and spare byte included, is filled and then compared, so a
        // successful Expand here writes nothing at all.
        Level coarse(size[0], size[1], size[0], 1), fine(size[0], size[1], size[0], 0);
        std::fill(coarse.bytes.begin(), coarse.bytes.end(), 9);
        std::fill(fine.bytes.begin(), fine.bytes.end(), 77);
        const Bytes before = fine.bytes;
        EXPECT_EQ(Expand(&coarse.image, &fine.image), 1) << size[0] << " x " << size[1];
        EXPECT_EQ(fine.bytes, before) << size[0] << " x " << size[1];
    }
}

TEST(FilterTest, ConstantLevelsStayConstant) {
    const int sizes[][2] = {{4, 4}, {5, 7}, {17, 10}, {40, 39}};
    // A constant v survives both kernels exactly: Reduce gives (16v + 8) >> 4 = v and each Expand
    // average is (4v + 2) / 4 = v, so 255 neither rounds up nor leaves the byte range.
    for (const int v : {0, 1, 128, 254, 255}) {
        for (const auto& size : sizes) {
            Level fine(size[0], size[1], size[0], 0), coarse(size[0], size[1], size[0], 1);
            std::fill(fine.bytes.begin(), fine.bytes.end(), static_cast<std::uint8_t>(v));
            ASSERT_EQ(Reduce(&fine.image, &coarse.image), 1);
            for (const Bytes& row : coarse.Rows()) EXPECT_EQ(row, Bytes(row.size(), v));
            // Refilling the fine level with 3 shows that Expand rewrites every sample rather than
            // leaving old ones.
            std::fill(fine.bytes.begin(), fine.bytes.end(), 3);
            ASSERT_EQ(Expand(&coarse.image, &fine.image), 1);
            for (const Bytes& row : fine.Rows()) EXPECT_EQ(row, Bytes(row.size(), v));
        }
    }
}

TEST(FilterTest, BlendRoundsDown) {
    struct Case { int u, a, b, expected; };
    // Truncation shows at the halves: u = 128 turns a = 255 into 255 * 128 / 255 = 128, but with
    // the weights swapped 255 * 127 / 255 = 127, and the smallest weights, u = 1 or 255 - u = 1,
    // still move 0 to 1.
    for (const Case c : {Case{128, 255, 0, 128}, Case{128, 0, 255, 127}, Case{255, 7, 200, 7},
                         Case{0, 7, 200, 200}, Case{1, 255, 0, 1}, Case{254, 0, 255, 1}}) {
        Level src(1, 1, 1, 0), dst(1, 1, 1, 0), mask(1, 1, 1, 0);
        src.At(0, 0) = static_cast<std::uint8_t>(c.a);
        dst.At(0, 0) = static_cast<std::uint8_t>(c.b);
        mask.At(0, 0) = static_cast<std::uint8_t>(c.u);
        ASSERT_EQ(Blend(&src.image, &dst.image, &mask.image, nullptr, 0, 0), 1);
        EXPECT_EQ(dst.At(0, 0), c.expected) << "u " << c.u << " a " << c.a << " b " << c.b;
    }
}

TEST(FilterTest, BlendSkipsWhatLiesBeforeTheMaskAndStopsAfterIt) {
    // An 8 x 8 frame with a 3 x 2 mask of 255 at (2, 3): only the six pixels under the mask change.
    Level src(8, 8, 8, 0), dst(8, 8, 8, 0), mask(3, 2, 4, 0);
    std::fill(src.bytes.begin(), src.bytes.end(), 200);
    std::fill(mask.bytes.begin(), mask.bytes.end(), 255);
    const Rect whole{0, 0, 8, 8};
    ASSERT_EQ(Blend(&src.image, &dst.image, &mask.image, &whole, 2, 3), 1);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            const bool covered = x >= 2 && x < 5 && y >= 3 && y < 5;
            EXPECT_EQ(dst.At(x, y), covered ? 200 : 0) << x << ", " << y;
        }
    }

    // At scale 1 a level pixel takes the mask sample under its top-left unit.
    Level src1(8, 8, 8, 1), dst1(8, 8, 8, 1), sampled(5, 5, 8, 0);
    std::fill(src1.bytes.begin(), src1.bytes.end(), 255);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 5; ++x) sampled.At(x, y) = static_cast<std::uint8_t>(10 * (y * 5 + x) + 1);
    }
    // With origin (-1, 1) the level rows are units 0, 2, 4 and 6: unit 0 maps to mask row -1 and
    // is skipped, and unit 6 maps to row 5, past the 5-row mask, ending the loop. Columns map to
    // mask 1, 3 and 5, the last ending each row.
    ASSERT_EQ(Blend(&src1.image, &dst1.image, &sampled.image, nullptr, -1, 1), 1);
    // Level pixel (px, py) is units (2px, 2py): mask (2px + 1, 2py - 1); px 0 and 1, py 1 and 2.
    const std::vector<Bytes> expected = {{0, 0, 0, 0}, {61, 81, 0, 0}, {161, 181, 0, 0}, {0, 0, 0, 0}};
    EXPECT_EQ(dst1.Rows(), expected);
}

TEST(FilterTest, BlendOfAnEmptyRectangleChangesNothing) {
    Level src(6, 6, 6, 0), dst(6, 6, 6, 0), mask(6, 6, 6, 0);
    std::fill(src.bytes.begin(), src.bytes.end(), 255);
    std::fill(mask.bytes.begin(), mask.bytes.end(), 255);
    // Each rectangle has x1 == x2 or y1 == y2, so no unit is visited, including one lying on the
    // frame's far corner.
    for (const Rect r : {Rect{2, 1, 2, 5}, Rect{1, 3, 5, 3}, Rect{6, 6, 6, 6}, Rect{0, 0, 0, 0}}) {
        ASSERT_EQ(Blend(&src.image, &dst.image, &mask.image, &r, 0, 0), 1);
        EXPECT_EQ(dst.bytes, Bytes(dst.bytes.size(), 0));
    }
}

TEST(FilterTest, MissingOrMismatchedImagesAreInvalidParameters) {
    // Reduce and Expand need the coarse image exactly one scale above the fine one and are refused
    // for a coarse image of another frame width; Blend needs all three images and source and
    // destination at one scale.
    Level a(8, 8, 8, 0), b(8, 8, 8, 1), c(8, 8, 8, 2), wide(10, 8, 10, 1), a2(8, 8, 8, 0);
    Level mask(4, 4, 4, 0);
    EXPECT_EQ(Reduce(nullptr, &b.image), 0);
    EXPECT_EQ(Reduce(&a.image, nullptr), 0);
    EXPECT_EQ(Reduce(&a.image, &c.image), 0);
    EXPECT_EQ(Reduce(&a.image, &wide.image), 0);
    EXPECT_EQ(Expand(nullptr, &a.image), 0);
    EXPECT_EQ(Expand(&b.image, nullptr), 0);
    EXPECT_EQ(Expand(&c.image, &a.image), 0);
    EXPECT_EQ(Expand(&wide.image, &a.image), 0);
    EXPECT_EQ(Blend(nullptr, &a2.image, &mask.image, nullptr, 0, 0), 0);
    EXPECT_EQ(Blend(&a.image, nullptr, &mask.image, nullptr, 0, 0), 0);
    EXPECT_EQ(Blend(&a.image, &a2.image, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(Blend(&a.image, &b.image, &mask.image, nullptr, 0, 0), 0);
    EXPECT_EQ(std::string(GetFilterError()), "Invalid parameters");
    // Success leaves the text as it was.
    EXPECT_EQ(Reduce(&a.image, &b.image), 1);
    EXPECT_EQ(std::string(GetFilterError()), "Invalid parameters");
}

TEST(FilterTest, RowRangesOutsideTheLevelOrWithoutScratchAreInvalidParameters) {
    Level fine(8, 8, 8, 0), coarse(8, 8, 8, 1);
    // Scratch holds three fine rows. ReduceRows counts rows of the coarse level (4 here) and
    // ExpandRows rows of the fine level (8): a negative first row, a first row after the end or an
    // end past the level is refused, while an empty band such as 4 to 4 succeeds.
    Bytes scratch(3 * 8);
    EXPECT_EQ(ReduceRows(&fine.image, &coarse.image, -1, 2), 0);
    EXPECT_EQ(ReduceRows(&fine.image, &coarse.image, 3, 2), 0);
    EXPECT_EQ(ReduceRows(&fine.image, &coarse.image, 0, 5), 0);
    EXPECT_EQ(ExpandRows(&coarse.image, &fine.image, 0, 9, scratch.data()), 0);
    EXPECT_EQ(ExpandRows(&coarse.image, &fine.image, 2, 1, scratch.data()), 0);
    // Only the whole level goes without scratch.
    EXPECT_EQ(ExpandRows(&coarse.image, &fine.image, 0, 4, nullptr), 0);
    EXPECT_EQ(std::string(GetFilterError()), "Invalid parameters");
    EXPECT_EQ(ReduceRows(&fine.image, &coarse.image, 4, 4), 1);
    EXPECT_EQ(ExpandRows(&coarse.image, &fine.image, 0, 8, nullptr), 1);
}

TEST(FilterDeathTest, ErrorTextStartsAsNoError) {
    // A fresh process, so that no earlier test has set the text.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // fputs puts the text on stderr, which EXPECT_EXIT matches against "No error" besides checking
    // the exit code.
    EXPECT_EXIT(
        {
            std::fputs(GetFilterError(), stderr);
            std::exit(std::string(GetFilterError()) == "No error" ? 0 : 1);
        },
        testing::ExitedWithCode(0), "No error");
}

TEST(FilterDeathTest, BlendAssertsTheRectangleLiesInTheFrame) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Level src(4, 4, 4, 0), dst(4, 4, 4, 0), mask(4, 4, 4, 0);
    const Rect left{-1, 0, 2, 2}, wide{0, 0, 5, 2};
    // In builds without debug assertions EXPECT_DEBUG_DEATH only runs the call, so these messages
    // are checked in debug builds alone.
    EXPECT_DEBUG_DEATH(Blend(&src.image, &dst.image, &mask.image, &left, 0, 0), "x1 >= 0");
    EXPECT_DEBUG_DEATH(Blend(&src.image, &dst.image, &mask.image, &wide, 0, 0), "x2 <= dest->width");
}

// ---------------------------------------------------------------------------------------------
// The real kernels against the references, on every level size from 1 x 1 to 40 x 40, with random
// contents, random old contents in the output, level scales 0 to 2 and row padding.

// A frame size whose level at `scale` is `level` samples, with a random remainder that the shift drops.
int FrameSize(int level, int scale, std::mt19937& random) {
    // The remainder stays below 1 << scale, so the shift drops it: level 5 at scale 2 gives a
    // frame of 20 to 23.
    return (level << scale) + static_cast<int>(random() % (1u << scale));
}

void Randomise(Level& level, std::mt19937& random) {
    for (std::uint8_t& b : level.bytes) b = static_cast<std::uint8_t>(random());
}

TEST(FilterTest, ReduceAndExpandMatchTheReferenceOnEverySize) {
    std::mt19937 random(20240611);
    // n walks every level size from 1 x 1 to 40 x 40 once for each scale 0, 1 and 2 (n / 1600).
    for (int n = 0; n < 40 * 40 * 3; ++n) {
        const int w = 1 + n % 40, h = 1 + n / 40 % 40, scale = n / 1600;
        const int width = FrameSize(w, scale, random), height = FrameSize(h, scale, random);
        // Padding of q << (scale + 1) units, q from 0 to 2, adds exactly q samples to each coarse
        // row and 2q to each fine row, so neither level's row length picks up a fraction.
        const int stride = random() % 2 ? width : width + (static_cast<int>(random() % 3) << (scale + 1));
        Level fine(width, height, stride, scale), coarse(width, height, stride, scale + 1);
        Randomise(fine, random);
        Randomise(coarse, random);
        Level ref_coarse = coarse;
        // Copying a Level copies its bytes but leaves image.pixels on the original buffer, so the
        // copy is repointed before the reference writes into it.
        ref_coarse.image.pixels = ref_coarse.bytes.data();
        ASSERT_EQ(Reduce(&fine.image, &coarse.image), 1);
        ReferenceReduce(fine, ref_coarse);
        // The reference never writes padding or the spare byte, so comparing whole buffers also
        // catches any kernel write there.
        ASSERT_EQ(coarse.bytes, ref_coarse.bytes) << "reduce " << w << " x " << h << " scale " << scale;

        // Expand gets fresh random coarse input rather than Reduce's smoothed output.
        Randomise(coarse, random);
        Level ref_fine = fine;
        ref_fine.image.pixels = ref_fine.bytes.data();
        ASSERT_EQ(Expand(&coarse.image, &fine.image), 1);
        ReferenceExpand(coarse, ref_fine);
        ASSERT_EQ(fine.bytes, ref_fine.bytes) << "expand " << w << " x " << h << " scale " << scale;
    }
}

// One random round of Blend against the rule: a rectangle picked within the level (the whole level
// every seventh round) and an origin picked around it, then src blended into dst (with the mask's
// row spans when given) and dst compared with the rule's blend of the same.
template <typename Pick>
void BlendMatchesTheReference(const Pick& pick, int round, Level& src, Level& dst, Level& mask,
                              const MaskRowSpan* spans) {
    const int width = src.image.width, height = src.image.height;
    // Each rect coordinate is picked on its own in 0 to the frame size, so x1 may exceed x2 and
    // the rect be empty or reversed.
    Rect rect{pick(0, width), pick(0, height), pick(0, width), pick(0, height)};
    const bool whole = round % 7 == 0;
    // The origin runs from 60 units before the frame to 10 past it, so the mask may lie partly or
    // wholly outside.
    const int ox = pick(-60, width + 10), oy = pick(-60, height + 10);
    Level ref = dst;
    ref.image.pixels = ref.bytes.data();
    // A null rect every seventh round checks the whole-frame default; spans is null in the plain
    // test and the MaskRowSpans output in the span test.
    ASSERT_EQ(Blend(&src.image, &dst.image, &mask.image, whole ? nullptr : &rect, ox, oy, spans), 1);
    ReferenceBlend(src, ref, mask, whole ? nullptr : &rect, ox, oy);
    ASSERT_EQ(dst.bytes, ref.bytes) << "round " << round;
}

TEST(FilterTest, BlendMatchesTheReferenceOnRandomRectanglesAndOrigins) {
    std::mt19937 random(77);
    const auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
    for (int round = 0; round < 4000; ++round) {
        // Scales 0 to 4 sample a mask at scale 0 every 1 to 16 units, each a kernel of its own.
        const int scale = pick(0, 4);
        // Sizes reach 40 << scale units, so each level is at most 40 samples across whatever the
        // scale.
        const int width = pick(1, 40 << scale), height = pick(1, 40 << scale);
        const int stride = width + pick(0, 3);
        Level src(width, height, stride, scale), dst(width, height, stride, scale);
        // Masks are at scale 0 in the program; an occasional coarser mask checks the general rule.
        const int mask_scale = round % 10 == 0 ? pick(0, 2) : 0;
        // Sizes of 0 give masks with no samples, so every unit falls outside the mask.
        const int mask_width = pick(0, 50), mask_height = pick(0, 50);
        Level mask(mask_width, mask_height, mask_width + pick(0, 4), mask_scale);
        Randomise(src, random);
        Randomise(dst, random);
        Randomise(mask, random);
        ASSERT_NO_FATAL_FAILURE(BlendMatchesTheReference(pick, round, src, dst, mask, nullptr));
    }
}

// Where a mask row is 0 or 255 the spans let Blend skip or copy; masks of runs of 0, 255 and other
// weights, sampled every 1 to 16 units from any origin, must blend as the rule does.
TEST(FilterTest, BlendWithRowSpansMatchesTheReference) {
    std::mt19937 random(91);
    const auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % (hi - lo + 1)); };
    for (int round = 0; round < 4000; ++round) {
        const int scale = pick(0, 4);
        const int width = pick(1, 40 << scale), height = pick(1, 40 << scale);
        const int stride = width + pick(0, 3);
        Level src(width, height, stride, scale), dst(width, height, stride, scale);
        const int mask_width = pick(0, 60), mask_height = pick(0, 50);
        Level mask(mask_width, mask_height, mask_width + pick(0, 4), 0);
        // Each mask row is built from runs of 1 to 12 samples, each run all 0, all 255 or random
        // weights, so rows mix the spans' skip and copy cases with ordinary blending.
        for (int y = 0; y < mask_height; ++y) {
            for (int x = 0; x < mask_width;) {
                const int kind = pick(0, 2);
                const int value = kind == 0 ? 0 : kind == 1 ? 255 : -1;
                for (int end = std::min(mask_width, x + pick(1, 12)); x < end; ++x) {
                    mask.At(x, y) = static_cast<std::uint8_t>(value >= 0 ? value : pick(0, 255));
                }
            }
        }
        Randomise(src, random);
        Randomise(dst, random);
        // One span per mask row plus a spare entry, so the vector has storage even for a mask of
        // zero rows.
        std::vector<MaskRowSpan> spans(static_cast<std::size_t>(mask_height) + 1);
        MaskRowSpans(mask.image, spans.data());
        ASSERT_NO_FATAL_FAILURE(BlendMatchesTheReference(pick, round, src, dst, mask, spans.data()));
    }
}

TEST(FilterTest, RowSpansFindTheZerosAtTheEndsAndTheLongestRunOf255) {
    struct Case {
        Bytes row;
        MaskRowSpan span;
    };
    // In {0, 9, 255, 255, 9, 0} the expected 1 and 5 bound the nonzero samples and 2 and 4 the run
    // of 255s, each end one past its last sample. A zero inside does not split the nonzero span
    // (index 7 in the last case), and of two runs of 255 the longer wins (two at index 2 over one
    // at index 0).
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0, 0}},
        {{7}, {0, 0, 0, 1}},
        {{255, 255}, {0, 0, 2, 2}},
        {{0, 9, 255, 255, 9, 0}, {1, 2, 4, 5}},
        {{255, 0, 255, 255, 0}, {0, 2, 4, 4}},
        {{0, 0, 255, 3, 255, 255, 255, 0, 255}, {2, 4, 7, 9}},
    };
    for (const Case& c : cases) {
        const int width = static_cast<int>(c.row.size());
        Level mask(width, 1, width, 0);
        mask.Fill({c.row});
        // Every field starts at -1, so one that MaskRowSpans leaves unset cannot match.
        MaskRowSpan span{-1, -1, -1, -1};
        MaskRowSpans(mask.image, &span);
        EXPECT_EQ(span.nonzero_begin, c.span.nonzero_begin);
        EXPECT_EQ(span.full_begin, c.span.full_begin);
        EXPECT_EQ(span.full_end, c.span.full_end);
        EXPECT_EQ(span.nonzero_end, c.span.nonzero_end);
    }
}

// A band of rows of a reduce or an expand writes its rows as the whole level gets them, and no other
// row, whatever the scratch held before: every single row, every empty band and random bands of
// every level size from 1 x 1 to 40 x 40, at scales 0 and 1.
TEST(FilterTest, BandsOfRowsWriteTheirRowsAsTheWholeLevelDoes) {
    std::mt19937 random(5150);
    // Rows inside the band must match the whole-level result and every other row the old contents;
    // only the level's width is compared, not padding.
    const auto check_band = [&](Level& level, const Level& old, const Level& whole, int first, int end) {
        for (int y = 0; y < level.Height(); ++y) {
            const Level& expected = y >= first && y < end ? whole : old;
            for (int x = 0; x < level.Width(); ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * (level.image.stride >> level.image.scale) + x;
                if (level.bytes[at] != expected.bytes[at]) return ::testing::AssertionFailure() << "row " << y;
            }
        }
        return ::testing::AssertionSuccess();
    };
    for (int n = 0; n < 40 * 40 * 2; ++n) {
        // Only scales 0 and 1 here: n runs to 3200, so n / 1600 is 0 or 1.
        const int w = 1 + n % 40, h = 1 + n / 40 % 40, scale = n / 1600;
        const int width = FrameSize(w, scale, random), height = FrameSize(h, scale, random);
        const int stride = random() % 2 ? width : width + (static_cast<int>(random() % 3) << (scale + 1));
        Level fine(width, height, stride, scale), coarse(width, height, stride, scale + 1);
        Randomise(fine, random);
        Randomise(coarse, random);
        Level reduced = coarse, expanded = fine;
        reduced.image.pixels = reduced.bytes.data();
        expanded.image.pixels = expanded.bytes.data();
        ASSERT_EQ(Reduce(&fine.image, &reduced.image), 1);
        ASSERT_EQ(Expand(&coarse.image, &expanded.image), 1);

        // Every single row is tried, then four random bands whose ends may be equal, giving empty
        // bands, or reach the level's height.
        std::vector<std::pair<int, int>> bands;
        for (int r = 0; r < fine.Height(); ++r) bands.push_back({r, r + 1});
        for (int k = 0; k < 4; ++k) {
            const int a = static_cast<int>(random() % (fine.Height() + 1));
            const int b = static_cast<int>(random() % (fine.Height() + 1));
            bands.push_back({std::min(a, b), std::max(a, b)});
        }
        for (const auto& [first, end] : bands) {
            SCOPED_TRACE(testing::Message() << w << " x " << h << " scale " << scale << " rows " << first << " to " << end);
            // Scratch of three fine rows plus a byte is filled at random, so a band that read
            // scratch before writing it would differ from the whole level.
            Bytes scratch(3 * static_cast<std::size_t>(fine.Width()) + 1);
            for (std::uint8_t& b : scratch) b = static_cast<std::uint8_t>(random());
            Level expand_band = fine;
            expand_band.image.pixels = expand_band.bytes.data();
            ASSERT_EQ(ExpandRows(&coarse.image, &expand_band.image, first, end, scratch.data()), 1);
            ASSERT_TRUE(check_band(expand_band, fine, expanded, first, end)) << "expand";

            // Bands are counted in fine rows, so the reduce band is clamped to the coarse height,
            // which can leave it empty.
            const int coarse_first = std::min(first, coarse.Height()), coarse_end = std::min(end, coarse.Height());
            Level reduce_band = coarse;
            reduce_band.image.pixels = reduce_band.bytes.data();
            ASSERT_EQ(ReduceRows(&fine.image, &reduce_band.image, coarse_first, coarse_end), 1);
            ASSERT_TRUE(check_band(reduce_band, coarse, reduced, coarse_first, coarse_end)) << "reduce";
        }
    }
}

// Whole frames of common and odd sizes, luma (scale 0) and chroma (scale 1): each kernel across
// every vector step and row end of a long row.
TEST(FilterTest, WholeFramesMatchTheReference) {
    std::mt19937 random(4242);
    const struct {
        int width, height, scale;
    } frames[] = {{640, 480, 0}, {723, 391, 0}, {1281, 362, 1}};
    for (const auto& f : frames) {
        Level fine(f.width, f.height, f.width, f.scale), coarse(f.width, f.height, f.width, f.scale + 1);
        Randomise(fine, random);
        Level ref_coarse = coarse;
        ref_coarse.image.pixels = ref_coarse.bytes.data();
        ASSERT_EQ(Reduce(&fine.image, &coarse.image), 1);
        ReferenceReduce(fine, ref_coarse);
        ASSERT_EQ(coarse.bytes, ref_coarse.bytes) << "reduce " << f.width << " x " << f.height;

        Level ref_fine = fine;
        ref_fine.image.pixels = ref_fine.bytes.data();
        ASSERT_EQ(Expand(&coarse.image, &fine.image), 1);
        ReferenceExpand(coarse, ref_fine);
        ASSERT_EQ(fine.bytes, ref_fine.bytes) << "expand " << f.width << " x " << f.height;

        // The mask stays at scale 0, so at scale 1 Blend samples every second mask column and row;
        // the destination is the level Expand just wrote.
        Level source(f.width, f.height, f.width, f.scale), mask(f.width, f.height, f.width, 0);
        Randomise(source, random);
        Randomise(mask, random);
        Level ref = fine;
        ref.image.pixels = ref.bytes.data();
        ASSERT_EQ(Blend(&source.image, &fine.image, &mask.image, nullptr, 0, 0), 1);
        ReferenceBlend(source, ref, mask, nullptr, 0, 0);
        ASSERT_EQ(fine.bytes, ref.bytes) << "blend " << f.width << " x " << f.height;
    }
}

// The exact division by 255 for every source sample a, destination sample b and weight u.
TEST(FilterTest, BlendIsExactForEverySampleAndWeight) {
    // Row a and column b hold source a and destination b, so each of the 256 Blend calls, one per
    // weight u, covers every pair against the truncating division itself.
    Level source(256, 256, 256, 0), dest(256, 256, 256, 0), mask(256, 256, 256, 0);
    for (int u = 0; u < 256; ++u) {
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                source.At(b, a) = static_cast<std::uint8_t>(a);
                dest.At(b, a) = static_cast<std::uint8_t>(b);
                mask.At(b, a) = static_cast<std::uint8_t>(u);
            }
        }
        ASSERT_EQ(Blend(&source.image, &dest.image, &mask.image, nullptr, 0, 0), 1);
        for (int a = 0; a < 256; ++a) {
            for (int b = 0; b < 256; ++b) {
                ASSERT_EQ(dest.At(b, a), (a * u + b * (255 - u)) / 255) << "a " << a << " b " << b << " u " << u;
            }
        }
    }
}

}  // namespace
}  // namespace lumora
