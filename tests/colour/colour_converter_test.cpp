/*
 * Holds ColourConverter to a plain integer formula written out in the tests themselves. Each pixel
 * takes its luma plus offsets from the U and V sample of its 2 x 2 block; the offsets are shifted
 * right by 8, and the first byte comes from V and the last from U, each clamped to 0..255. Fixed
 * cases pin single colours, while the random and exhaustive tests compare whole frames pixel by
 * pixel. The band and thread tests require ColourConverterRows and the WorkerThreads overload to
 * give exactly the single-call bytes. One byte per pixel copies the luma, and the fourth byte of a
 * 4-byte pixel and the row padding keep their old values.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <cstdint>
#include <random>
#include <vector>

#include "base/failure.h"
#include "colour/colour_converter.h"
#include "platform/worker_threads.h"

namespace lumora {
namespace {

// One single-coloured frame: its luma, its one chroma sample, the grey flag and the three bytes
// expected in every pixel.
struct PixelCase {
    std::uint8_t y;
    std::uint8_t u;
    std::uint8_t v;
    bool grey;
    std::array<int, 3> bytes;
};

// One 2 x 2 frame of a single colour, converted at 3 and 4 bytes per pixel.
TEST(ColourConverter, FixedPointBytesInFixedOrder) {
    // Worked through the formula: V 255 gives (127 * 357) >> 8 = 177 for the first byte, and 34432
    // - 87 * 128 - 182 * 255 = -23114, shifted to -91, clamps the second to 0. Grey uses chroma
    // 127, so luma 100 becomes 100 - 2, 100 + 1 and 100 - 2, which is why grey is not quite
    // neutral.
    const PixelCase cases[] = {
        {100, 128, 128, false, {100, 100, 100}},
        {0, 128, 255, false, {177, 0, 0}},
        {128, 0, 0, false, {0, 255, 0}},
        {100, 0, 0, true, {98, 101, 98}},
        {0, 0, 0, true, {0, 1, 0}},
        {255, 0, 0, true, {253, 255, 253}},
    };
    for (const PixelCase& c : cases) {
        for (int bytes : {3, 4}) {
            const std::uint8_t y[4] = {c.y, c.y, c.y, c.y};
            // Filling with 0xEE marks any byte the converter must not touch, here the fourth byte
            // of a 4-byte pixel.
            std::vector<std::uint8_t> out(2 * 2 * 4, 0xEE);
            // The arguments are output, width, height, row pitch in bytes, the Y, U and V planes,
            // bytes per pixel and the grey flag. A pitch of 2 * bytes leaves the rows with no
            // padding.
            ColourConverter(out.data(), 2, 2, 2 * bytes, y, &c.u, &c.v, bytes, c.grey ? 1 : 0);
            for (int pixel = 0; pixel < 4; ++pixel) {
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(out[pixel * bytes + k], c.bytes[k]) << int(c.y) << " bytes " << bytes << " pixel " << pixel;
                }
                if (bytes == 4) {
                    EXPECT_EQ(out[pixel * 4 + 3], 0xEE) << "spare byte written";
                }
            }
        }
    }
}

// With U and V at 0, luma 128 gives 128 - 179, 128 + 134 and 128 - 226, which clamp to 0, 255 and
// 0. This tells the right-hand block apart from the neutral left-hand one.
TEST(ColourConverter, EachTwoByTwoBlockSharesItsChroma) {
    // 4 x 2 luma of one level; chroma 128,128 on the left block, 0,0 on the right.
    const std::uint8_t y[8] = {128, 128, 128, 128, 128, 128, 128, 128};
    const std::uint8_t u[2] = {128, 0};
    const std::uint8_t v[2] = {128, 0};
    // The pitch of 12 is exactly 4 pixels of 3 bytes, and columns 0 and 1 read chroma sample 0
    // while columns 2 and 3 read sample 1.
    std::uint8_t out[2 * 12] = {};
    ColourConverter(out, 4, 2, 12, y, u, v, 3, 0);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 4; ++column) {
            const std::uint8_t* pixel = out + row * 12 + column * 3;
            const std::array<int, 3> expected = column < 2 ? std::array<int, 3>{128, 128, 128} : std::array<int, 3>{0, 255, 0};
            EXPECT_EQ((std::array<int, 3>{pixel[0], pixel[1], pixel[2]}), expected) << row << "," << column;
        }
    }
}

// The conversion written plainly, pixel by pixel, for frames long enough to cross every stretch
// and vector boundary of the real one.
TEST(ColourConverter, WholeFramesMatchThePlainFormula) {
    // The odd widths and heights leave a last column or row without a 2 x 2 block of its own.
    for (const auto& [width, height] : {std::pair{131, 5}, std::pair{200, 4}, std::pair{7, 7}}) {
        const int chroma_width = width / 2;
        const int chroma_height = height / 2;
        std::vector<std::uint8_t> y(static_cast<std::size_t>(width) * height);
        std::vector<std::uint8_t> u(static_cast<std::size_t>(chroma_width) * chroma_height);
        std::vector<std::uint8_t> v(u.size());
        // Multiplying the index and letting it wrap to a byte spreads the values without a random
        // generator, so the frames are the same on each run.
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<std::uint8_t>(i * 37 + 11);
        for (std::size_t i = 0; i < u.size(); ++i) {
            u[i] = static_cast<std::uint8_t>(i * 53 + 7);
            v[i] = static_cast<std::uint8_t>(i * 29 + 200);
        }
        for (int bytes : {3, 4}) {
            // Rounds the row up to a multiple of 4 bytes: 131 pixels at 3 bytes are 393 bytes, so
            // the pitch is 396 and each row ends in 3 bytes of padding.
            const int pitch = (width * bytes + 3) & ~3;
            std::vector<std::uint8_t> out(static_cast<std::size_t>(pitch) * height, 0x5A);
            ColourConverter(out.data(), width, height, pitch, y.data(), u.data(), v.data(), bytes, 0);
            for (int i = 0; i < height; ++i) {
                for (int j = 0; j < width; ++j) {
                    // The chroma index clamps to the last sample of its row and column. For width
                    // 131, chroma_width is 65, so column 130 gives 65, clamped to 64.
                    const int k = std::min(i / 2, chroma_height - 1) * chroma_width + std::min(j / 2, chroma_width - 1);
                    const int luma = y[i * width + j];
                    const int expected[3] = {luma + (((v[k] - 128) * 357) >> 8),
                                             luma + ((34432 - 87 * u[k] - 182 * v[k]) >> 8),
                                             luma + (((u[k] - 128) * 452) >> 8)};
                    const std::uint8_t* pixel = out.data() + i * pitch + j * bytes;
                    for (int c = 0; c < 3; ++c) {
                        ASSERT_EQ(pixel[c], std::clamp(expected[c], 0, 255))
                            << width << "x" << height << " bytes " << bytes << " at " << j << "," << i << " byte " << c;
                    }
                    if (bytes == 4) {
                        ASSERT_EQ(pixel[3], 0x5A);
                    }
                }
                // The padding bytes after each row must still hold the 0x5A fill.
                for (int pad = width * bytes; pad < pitch; ++pad) ASSERT_EQ(out[i * pitch + pad], 0x5A);
            }
        }
    }
}

// The plain formula pixel by pixel; a frame without chroma samples (grey, or one pixel wide or
// high) uses the chroma 127 throughout, and the last column and row of an odd size the last sample.
void ExpectPlainConversion(const std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& before, int width,
                           int height, int pitch, int bytes, const std::uint8_t* y, const std::uint8_t* u,
                           const std::uint8_t* v, bool grey) {
    const int chroma_width = width / 2;
    const int chroma_height = height / 2;
    // Width or height 1 makes chroma_width or chroma_height 0, so such frames, like grey ones,
    // read no chroma sample at all.
    const bool chroma = !grey && chroma_width > 0 && chroma_height > 0;
    for (int i = 0; i < height; ++i) {
        for (int j = 0; j < width; ++j) {
            // Without chroma, k is 0 and unused, and both offsets come from the constant 127.
            const int k = chroma ? std::min(i / 2, chroma_height - 1) * chroma_width + std::min(j / 2, chroma_width - 1) : 0;
            const int cu = chroma ? u[k] : 127;
            const int cv = chroma ? v[k] : 127;
            const int luma = y[i * width + j];
            const int expected[3] = {luma + (((cv - 128) * 357) >> 8), luma + ((34432 - 87 * cu - 182 * cv) >> 8),
                                     luma + (((cu - 128) * 452) >> 8)};
            // Offsets are computed in size_t so that rows of the larger frames cannot overflow int
            // arithmetic.
            const std::size_t at = static_cast<std::size_t>(i) * pitch + static_cast<std::size_t>(j) * bytes;
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(out[at + c], std::clamp(expected[c], 0, 255))
                    << width << "x" << height << " bytes " << bytes << " grey " << grey << " at " << j << "," << i
                    << " byte " << c;
            }
            if (bytes == 4) {
                // The comparison is against the random starting bytes rather than a fixed fill, so
                // an untouched byte cannot pass by chance.
                ASSERT_EQ(out[at + 3], before[at + 3]) << "spare byte written at " << j << "," << i;
            }
        }
        for (int pad = width * bytes; pad < pitch; ++pad) {
            const std::size_t at = static_cast<std::size_t>(i) * pitch + pad;
            ASSERT_EQ(out[at], before[at]) << "row padding written at row " << i;
        }
    }
}

// Converts one frame of random planes over random output bytes and checks each pixel, spare byte
// and padding byte against the plain formula.
void ConvertRandomFrame(int width, int height, int bytes, bool grey, std::mt19937& random) {
    const auto bytes_of = [&](std::size_t count) {
        std::vector<std::uint8_t> result(count);
        for (auto& b : result) b = static_cast<std::uint8_t>(random());
        return result;
    };
    const std::vector<std::uint8_t> y = bytes_of(static_cast<std::size_t>(width) * height);
    // One extra sample keeps the chroma planes non-empty when width / 2 or height / 2 is 0.
    const std::vector<std::uint8_t> u = bytes_of(static_cast<std::size_t>(width / 2) * (height / 2) + 1);
    const std::vector<std::uint8_t> v = bytes_of(u.size());
    const int pitch = (width * bytes + 3) & ~3;
    const std::vector<std::uint8_t> before = bytes_of(static_cast<std::size_t>(pitch) * height);
    std::vector<std::uint8_t> out = before;
    ColourConverter(out.data(), width, height, pitch, y.data(), u.data(), v.data(), bytes, grey ? 1 : 0);
    ExpectPlainConversion(out, before, width, height, pitch, bytes, y.data(), u.data(), v.data(), grey);
}

// Random samples over every width and height from 1 to 40 (both parities, shorter and longer than
// a vector step) and over whole frames, colour and grey, three and four bytes per pixel.
TEST(ColourConverter, RandomFramesOfEverySizeMatchThePlainFormula) {
    // The fixed seed makes a failing frame come back the same on each run.
    std::mt19937 random(20261216);
    for (int width = 1; width <= 40; ++width) {
        for (int height = 1; height <= 40; ++height) {
            for (int bytes : {3, 4}) {
                for (bool grey : {false, true}) {
                    ConvertRandomFrame(width, height, bytes, grey, random);
                    // An ASSERT in a helper only leaves the helper, so the loops stop here after
                    // the first fatal mismatch instead of reporting thousands more.
                    if (HasFatalFailure()) return;
                }
            }
        }
    }
    // Full-size frames, one of them odd in both directions, reach row lengths far past those of
    // the 1 to 40 sweep.
    for (const auto& [width, height] : {std::pair{640, 480}, std::pair{723, 391}}) {
        for (int bytes : {3, 4}) {
            for (bool grey : {false, true}) {
                ConvertRandomFrame(width, height, bytes, grey, random);
                if (HasFatalFailure()) return;
            }
        }
    }
}

// A band of rows converts those rows as the whole frame has them and writes no other byte: every
// single row and random bands of every size from 1 x 1 to 40 x 40, one, three and four bytes per
// pixel, colour and grey.
TEST(ColourConverter, BandsOfRowsConvertTheirRowsAsTheWholeFrameDoes) {
    std::mt19937 random(3141);
    const auto bytes_of = [&](std::size_t count) {
        std::vector<std::uint8_t> result(count);
        for (auto& b : result) b = static_cast<std::uint8_t>(random());
        return result;
    };
    for (int width = 1; width <= 40; ++width) {
        for (int height = 1; height <= 40; ++height) {
            const std::vector<std::uint8_t> y = bytes_of(static_cast<std::size_t>(width) * height);
            const std::vector<std::uint8_t> u = bytes_of(static_cast<std::size_t>(width / 2) * (height / 2) + 1);
            const std::vector<std::uint8_t> v = bytes_of(u.size());
            for (int bytes : {1, 3, 4}) {
                // The grey flag is drawn at random, so each size and pixel size meets one of the
                // two modes.
                const bool grey = random() % 2 == 0;
                const int pitch = (width * bytes + 3) & ~3;
                const std::vector<std::uint8_t> before = bytes_of(static_cast<std::size_t>(pitch) * height);
                std::vector<std::uint8_t> whole = before;
                ColourConverter(whole.data(), width, height, pitch, y.data(), u.data(), v.data(), bytes, grey ? 1 : 0);
                std::vector<std::pair<int, int>> bands;
                // Single rows are only tried for short frames, which keeps the sweep small.
                if (height <= 9) {
                    for (int r = 0; r < height; ++r) bands.push_back({r, r + 1});
                }
                for (int k = 0; k < 3; ++k) {
                    // Both ends are drawn from 0..height and ordered, so a band may be empty (a
                    // equal to b) and must then write nothing. For example, a 5 and b 2 give rows
                    // 2 to 4.
                    const int a = static_cast<int>(random() % (height + 1)), b = static_cast<int>(random() % (height + 1));
                    bands.push_back({std::min(a, b), std::max(a, b)});
                }
                for (const auto& [first, end] : bands) {
                    std::vector<std::uint8_t> out = before;
                    ColourConverterRows(out.data(), width, height, pitch, y.data(), u.data(), v.data(), bytes,
                                        grey ? 1 : 0, first, end);
                    for (int i = 0; i < height; ++i) {
                        // Rows inside [first, end) must equal the whole-frame result and all
                        // others their starting bytes, padding included, since the full pitch is
                        // compared.
                        const auto& expected = i >= first && i < end ? whole : before;
                        const auto row = static_cast<std::ptrdiff_t>(i) * pitch;
                        ASSERT_TRUE(std::equal(out.begin() + row, out.begin() + row + pitch, expected.begin() + row))
                            << width << "x" << height << " bytes " << bytes << " grey " << grey << " rows " << first
                            << " to " << end << ": row " << i;
                    }
                }
            }
        }
    }
}

// Spread over 2, 3 and 8 threads (more than the bands of some frames) the conversion writes the
// bytes of one thread.
TEST(ColourConverter, ThreadsGiveTheBytesOfOneThread) {
    std::mt19937 random(2718);
    const auto bytes_of = [&](std::size_t count) {
        std::vector<std::uint8_t> result(count);
        for (auto& b : result) b = static_cast<std::uint8_t>(random());
        return result;
    };
    for (int threads : {2, 3, 8}) {
        WorkerThreads workers(threads);
        // 1 x 1, 2 x 3 and 5 x 7 have fewer rows than 8 threads, so some workers get no rows.
        for (const auto& [width, height] :
             {std::pair{1, 1}, std::pair{2, 3}, std::pair{5, 7}, std::pair{641, 481}, std::pair{1920, 135},
              std::pair{333, 1001}}) {
            const std::vector<std::uint8_t> y = bytes_of(static_cast<std::size_t>(width) * height);
            const std::vector<std::uint8_t> u = bytes_of(static_cast<std::size_t>(width / 2) * (height / 2) + 1);
            const std::vector<std::uint8_t> v = bytes_of(u.size());
            for (int bytes : {1, 3, 4}) {
                for (bool grey : {false, true}) {
                    const int pitch = (width * bytes + 3) & ~3;
                    const std::vector<std::uint8_t> before = bytes_of(static_cast<std::size_t>(pitch) * height);
                    std::vector<std::uint8_t> one = before, many = before;
                    ColourConverter(one.data(), width, height, pitch, y.data(), u.data(), v.data(), bytes, grey ? 1 : 0);
                    // The overload taking WorkerThreads has to match the single call byte for
                    // byte, spare bytes and padding included.
                    ColourConverter(many.data(), width, height, pitch, y.data(), u.data(), v.data(), bytes, grey ? 1 : 0,
                                    workers);
                    ASSERT_TRUE(many == one) << width << "x" << height << " bytes " << bytes << " grey " << grey
                                             << " threads " << threads;
                }
            }
        }
    }
}

// Every chroma pair meets every luma value: a 512 x 512 frame holds each (u, v) once, and 64 frames
// give each pair all 256 luma values. The clamps of the vector paths are checked on both sides.
TEST(ColourConverter, EveryChromaPairWithEveryLumaMatchesThePlainFormula) {
    constexpr int kSize = 512;
    constexpr int kChroma = kSize / 2;
    // The chroma grid is 256 x 256 with U as the column and V as the row, so each (U, V) pair
    // appears exactly once.
    std::vector<std::uint8_t> u(kChroma * kChroma), v(u.size()), y(kSize * kSize);
    for (int r = 0; r < kChroma; ++r) {
        for (int c = 0; c < kChroma; ++c) {
            u[r * kChroma + c] = static_cast<std::uint8_t>(c);
            v[r * kChroma + c] = static_cast<std::uint8_t>(r);
        }
    }
    for (int bytes : {3, 4}) {
        // With a width of 512 the rows need no padding, so the pitch is exactly width times bytes.
        const int pitch = kSize * bytes;
        // Both buffers start with the same fill, and only the three colour bytes are rewritten
        // each frame, so the fourth byte stays 0x77 in both.
        std::vector<std::uint8_t> out(static_cast<std::size_t>(pitch) * kSize, 0x77), expected(out.size(), 0x77);
        for (int frame = 0; frame < 64; ++frame) {
            for (int i = 0; i < kSize; ++i) {
                // The four pixels of each 2 x 2 block take the luma values 4 * frame to 4 * frame
                // + 3. Frame 0 covers 0 to 3 and frame 63 covers 252 to 255, so over 64 frames
                // each pair meets all 256 values.
                for (int j = 0; j < kSize; ++j) y[i * kSize + j] = static_cast<std::uint8_t>(4 * frame + 2 * (i % 2) + j % 2);
            }
            for (int i = 0; i < kSize; ++i) {
                for (int j = 0; j < kSize; ++j) {
                    const int k = (i / 2) * kChroma + j / 2;
                    const int luma = y[i * kSize + j];
                    const int colour[3] = {luma + (((v[k] - 128) * 357) >> 8),
                                           luma + ((34432 - 87 * u[k] - 182 * v[k]) >> 8),
                                           luma + (((u[k] - 128) * 452) >> 8)};
                    for (int c = 0; c < 3; ++c) {
                        expected[i * pitch + j * bytes + c] = static_cast<std::uint8_t>(std::clamp(colour[c], 0, 255));
                    }
                }
            }
            ColourConverter(out.data(), kSize, kSize, pitch, y.data(), u.data(), v.data(), bytes, 0);
            ASSERT_TRUE(out == expected) << "bytes " << bytes << " frame " << frame;
        }
    }
}

// At one byte per pixel the luma is copied and the chroma ignored. A pitch of 4 for width 3 leaves
// one padding byte per row that must stay 0xAA.
TEST(ColourConverter, EightBitCopiesLumaAndLeavesRowPaddingAlone) {
    const std::uint8_t y[6] = {1, 2, 3, 4, 5, 6};
    const std::uint8_t u[1] = {0};
    const std::uint8_t v[1] = {255};
    std::uint8_t out[8];
    std::fill(std::begin(out), std::end(out), 0xAA);
    ColourConverter(out, 3, 2, 4, y, u, v, 1, 0);
    const std::uint8_t expected[8] = {1, 2, 3, 0xAA, 4, 5, 6, 0xAA};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(out[i], expected[i]) << i;
}

// A single sample with U and V at 0 and luma 128 gives 0, 255, 0, as in the two-block test, for
// all nine pixels, the last column and row included.
TEST(ColourConverter, OddSizesUseTheLastChromaSampleOfTheirRowAndColumn) {
    // 3 x 3 luma: one chroma sample (2 x 2 block) that must serve the last column and row too.
    const std::uint8_t y[9] = {128, 128, 128, 128, 128, 128, 128, 128, 128};
    const std::uint8_t u[1] = {0};
    const std::uint8_t v[1] = {0};
    std::vector<std::uint8_t> out(3 * 12, 0);
    ColourConverter(out.data(), 3, 3, 12, y, u, v, 4, 0);
    for (int pixel = 0; pixel < 9; ++pixel) {
        const std::uint8_t* p = out.data() + (pixel / 3) * 12 + (pixel % 3) * 4;
        EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{0, 255, 0})) << pixel;
    }
    // A frame one pixel wide has no chroma at all and shows grey.
    const std::uint8_t column[3] = {100, 100, 100};
    std::uint8_t narrow[12] = {};
    // The chroma pointers are null because a frame one pixel wide reads no chroma. The third row
    // starts at byte 8 of the 4-byte pitch, and luma 100 with chroma 127 gives 98, 101, 98.
    ColourConverter(narrow, 1, 3, 4, column, nullptr, nullptr, 3, 0);
    EXPECT_EQ((std::array<int, 3>{narrow[8], narrow[9], narrow[10]}), (std::array<int, 3>{98, 101, 98}));
}

// Pixel sizes of 0, 2 and 5 are refused with the same Failure message by the single-call overload
// and the threaded one.
TEST(ColourConverter, OtherPixelSizesAreRefused) {
    std::uint8_t out[16] = {};
    const std::uint8_t y[4] = {};
    WorkerThreads threads(2);
    for (int bytes : {0, 2, 5}) {
        try {
            ColourConverter(out, 2, 2, 8, y, y, y, bytes, 0);
            FAIL() << bytes << " accepted";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), "Invalid bytes_per_pixel value");
        }
        try {
            ColourConverter(out, 2, 2, 8, y, y, y, bytes, 0, threads);
            FAIL() << bytes << " accepted on threads";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), "Invalid bytes_per_pixel value");
        }
    }
}

}  // namespace
}  // namespace lumora
