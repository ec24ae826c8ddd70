/*
 * Tests the PNG reader by writing small pictures with a test helper and reading them back. Each
 * case checks that the header read and the full read agree on the result, size and format. Each
 * case also checks that pixel rows arrive padded to the bitmap's stride. Refused or unreadable
 * input must return 0, leave `pixels` null and give its reason through `GetPngError`. Pixels from
 * a successful read are handed back with `FreeBitmapPixels`.
 */
#include "files/png.h"

#include <gtest/gtest.h>

#include <png.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_folder.h"
#include "tests/support/test_png.h"

namespace lumora {
namespace {

using test::TestFolder;
using test::WriteTestPng;

using Rows = std::vector<std::vector<uint8_t>>;

// The expected strides round each row's bytes up to a multiple of four: 3 grey bytes give 4, and 9
// RGB bytes or 12 RGBX bytes give 12. Grey with alpha is widened to three equal colour bytes with
// alpha in the fourth, so (9, 99) reads as 9, 9, 9, 99.
TEST(Png, EachKindOfPictureGivesItsFormatOrIsRefused) {
    TestFolder folder;
    // 3 x 2 pictures; `first_pixel` is the first pixel as read, in the format's bytes.
    const struct {
        const char* name;
        int colour_type;
        int bit_depth;
        Rows rows;
        int result;
        BitmapFormat format;
        int32_t stride;
        std::vector<uint8_t> first_pixel;
        const char* error;
    } cases[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, 8, {{0, 128, 255}, {7, 8, 9}}, 1, BitmapFormat::Grey8, 4, {0}, nullptr},
        {"rgb", PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, Rows::value_type(9, 0)}, 1, BitmapFormat::Rgb24,
         12, {1, 2, 3}, nullptr},
        // Palette indices through the fixture's grey ramp: index 1 of 16 is 17.
        {"palette", PNG_COLOR_TYPE_PALETTE, 4, {{0x12, 0x30}, {0, 0}}, 1, BitmapFormat::Rgb24, 12, {17, 17, 17},
         nullptr},
        {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, {{9, 99, 0, 0, 0, 0}, Rows::value_type(6, 0)}, 1,
         BitmapFormat::Rgbx32, 12, {9, 9, 9, 99}, nullptr},
        {"rgba", PNG_COLOR_TYPE_RGB_ALPHA, 8, {{1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0}, Rows::value_type(12, 0)}, 1,
         BitmapFormat::Rgbx32, 12, {1, 2, 3, 4}, nullptr},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, {Rows::value_type(6, 1), Rows::value_type(6, 1)}, 0, BitmapFormat::Grey8,
         0, {}, "Unsupported PNG sample depth: only 8 bits per sample are supported"},
        {"grey4", PNG_COLOR_TYPE_GRAY, 4, {{0x12, 0x30}, {0, 0}}, 0, BitmapFormat::Grey8, 0, {},
         "Unsupported PNG sample depth: only 8 bits per sample are supported"},
    };
    for (const auto& c : cases) {
        const std::string path = folder.File(std::string(c.name) + ".png");
        ASSERT_TRUE(WriteTestPng(path, 3, 2, c.colour_type, c.bit_depth, c.rows)) << c.name;
        EXPECT_EQ(IsPngFile(path.c_str()), 1) << c.name;
        BitmapHeader header;
        Bitmap bitmap;
        // The header read must refuse exactly the pictures the full read refuses, so both are
        // compared with the same expected result.
        EXPECT_EQ(ReadPngHeader(&header, path.c_str()), c.result) << c.name;
        // ASSERT stops this case before the checks below, which would otherwise read through a
        // null `pixels`.
        ASSERT_EQ(ReadPng(&bitmap, path.c_str()), c.result) << c.name;
        if (c.result == 0) {
            EXPECT_STREQ(GetPngError(), c.error) << c.name;
            EXPECT_EQ(bitmap.pixels, nullptr) << c.name;
            continue;
        }
        EXPECT_EQ(header.width, 3) << c.name;
        EXPECT_EQ(header.height, 2) << c.name;
        EXPECT_EQ(header.format, c.format) << c.name;
        EXPECT_EQ(bitmap.width, 3) << c.name;
        EXPECT_EQ(bitmap.height, 2) << c.name;
        EXPECT_EQ(bitmap.format, c.format) << c.name;
        EXPECT_EQ(bitmap.stride, c.stride) << c.name;
        // Only the first pixel's bytes are compared, one byte for Grey8, three for Rgb24 and four
        // for Rgbx32.
        EXPECT_EQ(std::vector<uint8_t>(bitmap.pixels, bitmap.pixels + c.first_pixel.size()), c.first_pixel) << c.name;
        FreeBitmapPixels(&bitmap);
    }
}

TEST(Png, GreySamplesArriveAsStoredRowByRowWithZeroPadding) {
    TestFolder folder;
    const std::string path = folder.File("map.png");
    ASSERT_TRUE(WriteTestPng(path, 5, 3, PNG_COLOR_TYPE_GRAY, 8, {{0, 1, 2, 3, 4}, {10, 11, 12, 13, 14}, {255, 254, 253, 252, 251}}));
    Bitmap bitmap;
    ASSERT_EQ(ReadPng(&bitmap, path.c_str()), 1);
    // Five grey bytes per row round up to a stride of 8, so each row carries three zero bytes and
    // the three rows fill 24 bytes.
    ASSERT_EQ(bitmap.stride, 8);
    const std::vector<uint8_t> expected = {0,   1,   2,   3,   4,   0, 0, 0, 10, 11, 12, 13, 14, 0, 0, 0,
                                           255, 254, 253, 252, 251, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bitmap.pixels, bitmap.pixels + 24), expected);
    FreeBitmapPixels(&bitmap);
}

TEST(Png, FilesThatAreNoPngOrAreCutShortFail) {
    TestFolder folder;
    const std::string path = folder.File("map.png");
    // A 64 x 64 picture keeps the image data large, so dropping the last 40 bytes cuts into it.
    ASSERT_TRUE(WriteTestPng(path, 64, 64, PNG_COLOR_TYPE_GRAY, 8, Rows(64, Rows::value_type(64, 5))));
    const std::string whole = test::ReadFile(path);
    test::WriteFile(path, whole.substr(0, whole.size() - 40));  // the image data cut short
    Bitmap bitmap;
    EXPECT_EQ(ReadPng(&bitmap, path.c_str()), 0);
    // `rfind(prefix, 0) == 0` holds only when the message starts with the prefix; the text after
    // it is not fixed by this test.
    EXPECT_EQ(std::string(GetPngError()).rfind("Damaged PNG file: ", 0), 0u) << GetPngError();
    // A read that fails part way still leaves no pixels behind.
    EXPECT_EQ(bitmap.pixels, nullptr);

    const std::string bmp = folder.File("map.bmp");
    test::WriteFile(bmp, "BM not a png at all");
    // Content without the PNG signature makes `IsPngFile` return 0, and `ReadPng` then reports it
    // as not a PNG.
    EXPECT_EQ(IsPngFile(bmp.c_str()), 0);
    EXPECT_EQ(ReadPng(&bitmap, bmp.c_str()), 0);
    EXPECT_STREQ(GetPngError(), "Not a PNG file");
    // A missing file is reported as "not a PNG" by `IsPngFile` and as an open failure by
    // `ReadPng`.
    EXPECT_EQ(IsPngFile(folder.File("none.png").c_str()), 0);
    EXPECT_EQ(ReadPng(&bitmap, folder.File("none.png").c_str()), 0);
    EXPECT_STREQ(GetPngError(), "Could not open file for reading");
}

}  // namespace
}  // namespace lumora
