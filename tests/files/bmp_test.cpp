/*
 * Round-trips bitmap files through the reader and the writer. Build lays out a file byte by byte
 * from a FileLayout, and the parameterised suites write it into a TestFolder. They then call
 * ReadBitmapHeader and ReadBitmap on it and compare the record, the pixel buffer and the error
 * text. The writer tests check the exact bytes WriteBitmap puts on disk, or read them back.
 * GetBitmapError is consulted after each failing call, because the error text is kept between
 * calls and a later success does not reset it.
 */
#include "files/bmp.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "tests/support/test_folder.h"

namespace lumora {
namespace {

using test::Bytes;
using test::GetU32;
using test::PutU16;
using test::PutU32;
using test::ReadBytes;
using test::TestFolder;
using test::WriteBytes;

// One bitmap file as the tests lay it out byte by byte.
struct FileLayout {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bits = 8;
    uint32_t compression = 0;
    // Written as the colours-used field; zero makes the reader skip 256 palette entries, as the
    // second read case shows.
    int32_t colours_used = 0;
    int palette_entries = 0;  // entries actually present in the file
    // Written straight after the palette in red, green, blue order, as the bitfield cases show.
    std::vector<uint32_t> masks = {};
    Bytes rows = {};  // in file order
    // Build pads the info header with zeros up to this size, so larger values push the palette and
    // the rows further back.
    uint32_t info_size = 40;
    uint16_t planes = 1;
    char second_signature_byte = 'M';
    int keep_bytes = -1;  // cut the file to this many bytes
};

// Writes the 14-byte file header and the info header, then the palette, masks and rows. The size
// and row-offset fields are left zero, so the reader must find the rows from info_size, the
// palette length and the masks alone.
Bytes Build(const FileLayout& layout) {
    Bytes bytes = {'B', static_cast<uint8_t>(layout.second_signature_byte)};
    PutU32(bytes, 0);   // size: not read
    PutU32(bytes, 0);   // reserved
    PutU32(bytes, 0);   // offset of the rows: not read
    PutU32(bytes, layout.info_size);
    PutU32(bytes, static_cast<uint32_t>(layout.width));
    PutU32(bytes, static_cast<uint32_t>(layout.height));
    PutU16(bytes, layout.planes);
    PutU16(bytes, layout.bits);
    PutU32(bytes, layout.compression);
    // Image size and the two resolution fields, all zero.
    for (int i = 0; i < 3; ++i) PutU32(bytes, 0);
    PutU32(bytes, static_cast<uint32_t>(layout.colours_used));
    PutU32(bytes, 0);
    // With the default 40 this changes nothing; larger sizes add zeros between the fields written
    // so far and the palette.
    bytes.resize(14 + layout.info_size, 0);
    for (int i = 0; i < layout.palette_entries; ++i) {
        // A palette far from a grey ramp: the reader must hand out the indices, not these colours.
        PutU32(bytes, 0x00F0A050u ^ static_cast<uint32_t>(i * 0x010203));
    }
    for (uint32_t mask : layout.masks) PutU32(bytes, mask);
    bytes.insert(bytes.end(), layout.rows.begin(), layout.rows.end());
    // The cut is made after everything is laid out, so keep_bytes can end the file inside any
    // header or row.
    if (layout.keep_bytes >= 0) bytes.resize(static_cast<std::size_t>(layout.keep_bytes));
    return bytes;
}

// One file and what both reads should give: width, height and format from the headers, and stride
// and buffer from the full read.
struct ReadCase {
    const char* name;
    FileLayout layout;
    int32_t width;
    int32_t height;
    int32_t stride;
    BitmapFormat format;
    Bytes pixels;                   // the buffer as it should lie in memory
    std::optional<uint32_t> colour;  // GetBitmapPixel(0, 0)
};

// The pixel r = 0x30, g = 0x20, b = 0x10 in each 32-bit layout, with the file's masks.
const uint32_t kTrueColour = 0x102030;

std::vector<ReadCase> ReadCases() {
    // Bottom-up files, with a positive height, come back with their rows reversed: the file rows
    // {1,2,3,0} and {4,5,6,0} lie in memory as {4,5,6,0,1,2,3,0}. Rows are padded to four bytes,
    // so width 3 grey has stride 4, and width 1 Bgr24 (3 bytes) also has stride 4. A negative
    // height is top-down and keeps the file order.
    return {
        {"Grey8With16PaletteEntriesBottomUp",
         {.width = 3, .height = 2, .colours_used = 16, .palette_entries = 16,
          .rows = {1, 2, 3, 0, 4, 5, 6, 0}},
         3, 2, 4, BitmapFormat::Grey8, {4, 5, 6, 0, 1, 2, 3, 0}, std::nullopt},
        {"Grey8With256PaletteEntriesWhenColoursUsedIsZero",
         {.width = 3, .height = 2, .palette_entries = 256, .rows = {1, 2, 3, 0, 4, 5, 6, 0}},
         3, 2, 4, BitmapFormat::Grey8, {4, 5, 6, 0, 1, 2, 3, 0}, std::nullopt},
        {"Grey8TopDown",
         {.width = 2, .height = -3, .colours_used = 2, .palette_entries = 2,
          .rows = {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0}},
         2, 3, 4, BitmapFormat::Grey8, {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0}, std::nullopt},
        {"Bgr24OfWidthOneHasStrideFour",
         {.width = 1, .height = 2, .bits = 24, .rows = {0x10, 0x20, 0x30, 0, 1, 2, 3, 0}},
         1, 2, 4, BitmapFormat::Bgr24, {1, 2, 3, 0, 0x10, 0x20, 0x30, 0}, 0x010203},
        {"Rgb24WhenTheRedMaskIsTheLowByte",
         {.width = 1, .height = 1, .bits = 24, .compression = 3,
          .masks = {0xFF, 0xFF00, 0xFF0000}, .rows = {0x30, 0x20, 0x10, 0}},
         1, 1, 4, BitmapFormat::Rgb24, {0x30, 0x20, 0x10, 0}, kTrueColour},
        {"Bgr24WithBgrMasks",
         {.width = 1, .height = 1, .bits = 24, .compression = 3,
          .masks = {0xFF0000, 0xFF00, 0xFF}, .rows = {0x10, 0x20, 0x30, 0}},
         1, 1, 4, BitmapFormat::Bgr24, {0x10, 0x20, 0x30, 0}, kTrueColour},
        {"Bgrx32WithoutMasks",
         {.width = 1, .height = 1, .bits = 32, .rows = {0x10, 0x20, 0x30, 0x99}},
         1, 1, 4, BitmapFormat::Bgrx32, {0x10, 0x20, 0x30, 0x99}, kTrueColour},
        {"Bgrx32Masks",
         {.width = 1, .height = 1, .bits = 32, .compression = 3,
          .masks = {0x00FF0000, 0x0000FF00, 0x000000FF}, .rows = {0x10, 0x20, 0x30, 0}},
         1, 1, 4, BitmapFormat::Bgrx32, {0x10, 0x20, 0x30, 0}, kTrueColour},
        {"Rgbx32Masks",
         {.width = 1, .height = 1, .bits = 32, .compression = 3,
          .masks = {0x000000FF, 0x0000FF00, 0x00FF0000}, .rows = {0x30, 0x20, 0x10, 0}},
         1, 1, 4, BitmapFormat::Rgbx32, {0x30, 0x20, 0x10, 0}, kTrueColour},
        {"Xbgr32Masks",
         {.width = 1, .height = 1, .bits = 32, .compression = 3,
          .masks = {0xFF000000, 0x00FF0000, 0x0000FF00}, .rows = {0, 0x10, 0x20, 0x30}},
         1, 1, 4, BitmapFormat::Xbgr32, {0, 0x10, 0x20, 0x30}, kTrueColour},
        {"Xrgb32Masks",
         {.width = 1, .height = 1, .bits = 32, .compression = 3,
          .masks = {0x0000FF00, 0x00FF0000, 0xFF000000}, .rows = {0, 0x30, 0x20, 0x10}},
         1, 1, 4, BitmapFormat::Xrgb32, {0, 0x30, 0x20, 0x10}, kTrueColour},
        {"UnknownMasksFallBackToBgrx32",
         {.width = 1, .height = 1, .bits = 32, .compression = 3,
          .masks = {0x3FF00000, 0x000FFC00, 0x000003FF}, .rows = {0x10, 0x20, 0x30, 0}},
         1, 1, 4, BitmapFormat::Bgrx32, {0x10, 0x20, 0x30, 0}, kTrueColour},
        {"WidthZeroBottomUpReadsEmptyRows",
         {.width = 0, .height = 2, .palette_entries = 256}, 0, 2, 0, BitmapFormat::Grey8, {},
         std::nullopt},
    };
}

// Shows each parameter by its name in test output instead of a byte dump of the whole struct.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class ReadBitmapCase : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadBitmapCase, FillsTheRecord) {
    const ReadCase& c = GetParam();
    TestFolder folder;
    const std::string name = folder.File("in.bmp");
    WriteBytes(name, Build(c.layout));
    // The headers alone say what the whole read gives.
    BitmapHeader header;
    ASSERT_EQ(ReadBitmapHeader(&header, name.c_str()), 1) << GetBitmapError();
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.format, c.format);
    Bitmap bitmap;
    ASSERT_EQ(ReadBitmap(&bitmap, name.c_str()), 1) << GetBitmapError();
    EXPECT_EQ(bitmap.width, c.width);
    EXPECT_EQ(bitmap.height, c.height);
    EXPECT_EQ(bitmap.stride, c.stride);
    EXPECT_EQ(bitmap.format, c.format);
    ASSERT_NE(bitmap.pixels, nullptr);
    // Only the first size() bytes are compared, which for these cases covers every row including
    // its padding.
    EXPECT_EQ(Bytes(bitmap.pixels, bitmap.pixels + c.pixels.size()), c.pixels);
    if (c.colour) {
        EXPECT_EQ(GetBitmapPixel(&bitmap, 0, 0), *c.colour);
    }
    // Freeing also nulls the pointer, so the record can be freed again safely later.
    EXPECT_EQ(FreeBitmapPixels(&bitmap), 1);
    EXPECT_EQ(bitmap.pixels, nullptr);
}

// The case name becomes the test name suffix, so each name must be a unique identifier.
INSTANTIATE_TEST_SUITE_P(Files, ReadBitmapCase, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    FileLayout layout;
    const char* message;
};

const char kBadHeader[] = "Invalid bitmap header";
const char kBadDepth[] = "Unsupported pixel depth: Only 8, 24, and 32 bit/pixel bitmaps are supported";

std::vector<RefusedCase> RefusedCases() {
    // A 5-pixel 24-bit row is 15 bytes padded to 16, and four rows come to 64, but only 24 bytes
    // are given.
    const Bytes six_rows(24, 7);  // of the 64 bytes the header promises
    // Header failures give their message from both ReadBitmap and ReadBitmapHeader. The last four
    // cases pass the header checks and fail only when the pixels are read.
    return {
        {"InfoHeaderOf108Bytes", {.width = 1, .height = 1, .bits = 24, .rows = {1, 2, 3, 0}, .info_size = 108}, kBadHeader},
        {"InfoHeaderOf124Bytes", {.width = 1, .height = 1, .bits = 24, .rows = {1, 2, 3, 0}, .info_size = 124}, kBadHeader},
        {"SixteenBitsPerPixel", {.width = 2, .height = 1, .bits = 16, .rows = {1, 2, 3, 4}}, kBadDepth},
        {"FourBitsPerPixel", {.width = 8, .height = 1, .bits = 4, .rows = {1, 2, 3, 4}}, kBadDepth},
        {"RunLengthEncoded8", {.width = 2, .height = 1, .bits = 8, .compression = 1, .palette_entries = 256, .rows = {0, 1}}, kBadHeader},
        {"RunLengthEncoded4", {.width = 2, .height = 1, .bits = 4, .compression = 2, .rows = {0, 1}}, kBadHeader},
        {"TwoPlanes", {.width = 1, .height = 1, .bits = 24, .rows = {1, 2, 3, 0}, .planes = 2}, kBadHeader},
        // Whole fields count, not their low bytes: each of these has the low byte of a good value.
        {"InfoHeaderOf65576Bytes", {.width = 1, .height = 1, .palette_entries = 256, .rows = {1, 0, 0, 0}, .info_size = 65576}, kBadHeader},
        {"Planes257", {.width = 1, .height = 1, .palette_entries = 256, .rows = {1, 0, 0, 0}, .planes = 257}, kBadHeader},
        {"BitCount264", {.width = 1, .height = 1, .bits = 264, .palette_entries = 256, .rows = {1, 0, 0, 0}}, kBadDepth},
        {"Compression256", {.width = 1, .height = 1, .compression = 256, .palette_entries = 256, .rows = {1, 0, 0, 0}}, kBadHeader},
        {"Compression259", {.width = 1, .height = 1, .bits = 24, .compression = 259, .masks = {0xFF, 0xFF00, 0xFF0000}, .rows = {1, 2, 3, 0}}, kBadHeader},
        {"BadSignature", {.width = 1, .height = 1, .bits = 24, .rows = {1, 2, 3, 0}, .second_signature_byte = 'A'}, kBadHeader},
        {"CutInsideTheFileHeader", {.width = 1, .height = 1, .bits = 24, .keep_bytes = 10}, kBadHeader},
        {"CutInsideTheInfoHeader", {.width = 1, .height = 1, .bits = 24, .keep_bytes = 30}, kBadHeader},
        {"MasksMissing", {.width = 1, .height = 1, .bits = 32, .compression = 3}, kBadHeader},
        {"NegativeWidth", {.width = -2, .height = 1, .bits = 24, .rows = {1, 2, 3, 4, 5, 6, 0, 0}}, kBadHeader},
        {"HeightOfNoMagnitude", {.width = 1, .height = INT32_MIN, .bits = 24}, kBadHeader},
        {"StrideBeyondInt32", {.width = 0x20000000, .height = 1, .bits = 32}, kBadHeader},
        {"NegativeColoursUsed", {.width = 1, .height = 1, .colours_used = -1, .rows = {1, 0, 0, 0}}, kBadHeader},
        {"CutInsideThePixelRows", {.width = 5, .height = 4, .bits = 24, .rows = six_rows}, "Could not read pixels"},
        {"CutInsideTheLastRowTopDown", {.width = 3, .height = -2, .palette_entries = 256, .rows = {1, 2, 3, 0, 4, 5}}, "Could not read pixels"},
        {"HugeSizeInATinyFile", {.width = 100000, .height = 100000, .palette_entries = 256}, "Could not read pixels"},
        {"WidthZeroTopDown", {.width = 0, .height = -2, .palette_entries = 256}, "Could not read pixels"},
    };
}

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class ReadBitmapRefusal : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(ReadBitmapRefusal, FailsWithItsMessageAndLeavesNoBuffer) {
    const RefusedCase& c = GetParam();
    TestFolder folder;
    const std::string name = folder.File("in.bmp");
    WriteBytes(name, Build(c.layout));
    Bitmap bitmap;
    // Even a refused read leaves pixels null, so the record holds no buffer to free.
    EXPECT_EQ(ReadBitmap(&bitmap, name.c_str()), 0);
    EXPECT_STREQ(GetBitmapError(), c.message);
    EXPECT_EQ(bitmap.pixels, nullptr);
    // A header failure is one already; short rows show only when the pixels are read.
    const bool in_the_rows = std::strcmp(c.message, "Could not read pixels") == 0;
    BitmapHeader header;
    EXPECT_EQ(ReadBitmapHeader(&header, name.c_str()), in_the_rows ? 1 : 0);
    if (!in_the_rows) {
        EXPECT_STREQ(GetBitmapError(), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ReadBitmapRefusal, ::testing::ValuesIn(RefusedCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each of these names fails at the open step with the same message, whether it is absent, a
// directory, a FIFO or a device.
TEST(ReadBitmap, MissingFileFolderFifoDeviceAndNullArguments) {
    TestFolder folder;
    std::filesystem::create_directory(folder.File("folder.bmp"));
    ASSERT_EQ(mkfifo(folder.File("fifo.bmp").c_str(), 0600), 0);  // no writer: opening must not wait
    for (const std::string& name :
         {folder.File("absent.bmp"), folder.File("folder.bmp"), folder.File("fifo.bmp"), std::string("/dev/zero")}) {
        Bitmap bitmap;
        EXPECT_EQ(ReadBitmap(&bitmap, name.c_str()), 0) << name;
        EXPECT_STREQ(GetBitmapError(), "Could not open file for reading") << name;
        EXPECT_EQ(bitmap.pixels, nullptr) << name;
    }
    Bitmap bitmap;
    // A null record or a null name gives the parameter error rather than an open error.
    EXPECT_EQ(ReadBitmap(nullptr, folder.File("absent.bmp").c_str()), 0);
    EXPECT_STREQ(GetBitmapError(), "Invalid parameters");
    EXPECT_EQ(ReadBitmap(&bitmap, nullptr), 0);
    EXPECT_STREQ(GetBitmapError(), "Invalid parameters");
}

TEST(BitmapError, StartsAsNoErrorAndSuccessNeverResetsIt) {
    EXPECT_STREQ(GetBitmapError(), "No error");
    Bitmap bitmap;
    // The null call sets the error. The default Bitmap then reports 8 bits, so its format defaults
    // to Grey8, and freeing its null buffer succeeds, yet the text stays at the null call's
    // message.
    EXPECT_EQ(GetBitmapBitsPerPixel(nullptr), 0);
    EXPECT_STREQ(GetBitmapError(), "Invalid parameters");
    EXPECT_EQ(GetBitmapBitsPerPixel(&bitmap), 8);
    EXPECT_EQ(FreeBitmapPixels(&bitmap), 1);
    EXPECT_STREQ(GetBitmapError(), "Invalid parameters");
}

// An empty default bitmap still writes both headers and a 256-entry palette: 14 + 40 + 256 x 4 =
// 1078 bytes. With no rows, the rows' offset equals the file size.
TEST(WriteBitmap, EmptyGreyBitmapIsHeadersAndGreyRamp) {
    TestFolder folder;
    const std::string name = folder.File("empty.bmp");
    Bitmap bitmap;
    ASSERT_EQ(WriteBitmap(&bitmap, name.c_str()), 1) << GetBitmapError();
    const Bytes bytes = ReadBytes(name);
    ASSERT_EQ(bytes.size(), 1078u);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    EXPECT_EQ(GetU32(bytes, 2), 1078u);   // file size
    EXPECT_EQ(GetU32(bytes, 6), 0u);      // reserved
    EXPECT_EQ(GetU32(bytes, 10), 1078u);  // offset of the rows
    EXPECT_EQ(GetU32(bytes, 14), 40u);
    EXPECT_EQ(GetU32(bytes, 18), 0u);
    EXPECT_EQ(GetU32(bytes, 22), 0u);
    // Planes go in the low half and bits per pixel in the high half of this word.
    EXPECT_EQ(GetU32(bytes, 26), 1u | 8u << 16);  // planes, bits
    // Compression, image size, both resolutions, colours used and colours important are all zero.
    for (std::size_t offset = 30; offset < 54; offset += 4) EXPECT_EQ(GetU32(bytes, offset), 0u);
    // Entry i has blue, green and red all equal to i, and a zero fourth byte.
    for (uint32_t i = 0; i < 256; ++i) EXPECT_EQ(GetU32(bytes, 54 + 4 * i), i * 0x010101u);
}

// A 32-bit format is written as 24-bit: 3 pixels x 3 bytes = 9, padded to 12 per row, so 54 + 24
// bytes with no palette.
TEST(WriteBitmap, ConvertedFormatBecomesBgr24RowsPaddedToFourBytes) {
    TestFolder folder;
    const std::string name = folder.File("frame.bmp");
    // Bgrx32, width 3, two rows: top row blue-ish, bottom row red-ish.
    uint8_t memory[2 * 12];
    for (int i = 0; i < 24; ++i) memory[i] = static_cast<uint8_t>(i + 1);
    Bitmap bitmap{3, 2, 12, memory, BitmapFormat::Bgrx32};
    ASSERT_EQ(WriteBitmap(&bitmap, name.c_str()), 1) << GetBitmapError();
    const Bytes bytes = ReadBytes(name);
    ASSERT_EQ(bytes.size(), 54u + 2 * 12);
    EXPECT_EQ(GetU32(bytes, 2), 54u + 12 * 2);
    EXPECT_EQ(GetU32(bytes, 10), 54u);
    EXPECT_EQ(GetU32(bytes, 26), 1u | 24u << 16);
    // The image-size field holds the 24 bytes of rows.
    EXPECT_EQ(GetU32(bytes, 34), 24u);
    // Bottom row first: memory row 1 (bytes 13..24) without its spare bytes, then three zeros.
    const Bytes first_row(bytes.begin() + 54, bytes.begin() + 66);
    // Every fourth memory byte of the row (16, 20, 24) is dropped.
    EXPECT_EQ(first_row, (Bytes{13, 14, 15, 17, 18, 19, 21, 22, 23, 0, 0, 0}));
    const Bytes second_row(bytes.begin() + 66, bytes.end());
    EXPECT_EQ(second_row, (Bytes{1, 2, 3, 5, 6, 7, 9, 10, 11, 0, 0, 0}));
}

// Every converted format writes the same true colours that GetBitmapPixel sees.
TEST(WriteBitmap, EveryFormatKeepsItsColoursThroughAFile) {
    TestFolder folder;
    const std::string name = folder.File("colours.bmp");
    for (auto format : {BitmapFormat::Bgr24, BitmapFormat::Rgb24, BitmapFormat::Bgrx32,
                        BitmapFormat::Rgbx32, BitmapFormat::Xbgr32, BitmapFormat::Xrgb32}) {
        SCOPED_TRACE(static_cast<int>(format));
        uint8_t memory[3 * 12];
        // 37 is odd, so the 36 bytes all differ modulo 256, and any swapped channel shows in the
        // comparison.
        for (int i = 0; i < 36; ++i) memory[i] = static_cast<uint8_t>(37 * i + 11);
        Bitmap source{3, 3, 12, memory, format};
        ASSERT_EQ(WriteBitmap(&source, name.c_str()), 1) << GetBitmapError();
        Bitmap back;
        ASSERT_EQ(ReadBitmap(&back, name.c_str()), 1) << GetBitmapError();
        // Whatever the source format, the file comes back as Bgr24 with rows of 9 bytes padded to
        // 12.
        EXPECT_EQ(back.format, BitmapFormat::Bgr24);
        EXPECT_EQ(back.stride, 12);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) EXPECT_EQ(GetBitmapPixel(&back, x, y), GetBitmapPixel(&source, x, y));
        }
        FreeBitmapPixels(&back);
    }
}

TEST(WriteBitmap, StoredFormatsRoundTripByteForByte) {
    TestFolder folder;
    const std::string name = folder.File("round.bmp");
    struct Shape {
        BitmapFormat format;
        int32_t width, height, stride;
    };
    // Grey8 and Bgr24 are written as they lie in memory. Each stride here equals the file's padded
    // row length (5 to 8, 9 to 12, 3 to 4), and the whole buffer, padding bytes included, must
    // come back unchanged.
    for (const Shape& shape : {Shape{BitmapFormat::Grey8, 5, 3, 8}, Shape{BitmapFormat::Bgr24, 3, 2, 12},
                               Shape{BitmapFormat::Bgr24, 1, 2, 4}}) {
        SCOPED_TRACE(shape.width);
        Bytes memory(static_cast<std::size_t>(shape.stride * shape.height));
        for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i * 7 + 3);
        Bitmap source{shape.width, shape.height, shape.stride, memory.data(), shape.format};
        ASSERT_EQ(WriteBitmap(&source, name.c_str()), 1) << GetBitmapError();
        Bitmap back;
        ASSERT_EQ(ReadBitmap(&back, name.c_str()), 1) << GetBitmapError();
        EXPECT_EQ(back.format, shape.format);
        EXPECT_EQ(back.stride, shape.stride);
        EXPECT_EQ(Bytes(back.pixels, back.pixels + memory.size()), memory);
        FreeBitmapPixels(&back);
    }
}

TEST(WriteBitmap, Failures) {
    TestFolder folder;
    uint8_t memory[16] = {};
    Bitmap bitmap{2, 2, 4, memory, BitmapFormat::Grey8};
    EXPECT_EQ(WriteBitmap(&bitmap, nullptr), 0);
    EXPECT_STREQ(GetBitmapError(), "Invalid parameters");
    EXPECT_EQ(WriteBitmap(nullptr, folder.File("a.bmp").c_str()), 0);
    EXPECT_STREQ(GetBitmapError(), "Invalid parameters");
    EXPECT_EQ(WriteBitmap(&bitmap, folder.File("no/such/folder.bmp").c_str()), 0);
    EXPECT_STREQ(GetBitmapError(), "Could not open file for writing");

    // Bgr24 needs 2 x 3 = 6 bytes per row, more than the stride of 5.
    Bitmap narrow{2, 2, 5, memory, BitmapFormat::Bgr24};  // rows shorter than their pixels
    EXPECT_EQ(WriteBitmap(&narrow, folder.File("a.bmp").c_str()), 0);
    EXPECT_STREQ(GetBitmapError(), "Invalid parameters");
    // 7 is past the format codes 0 to 6 that GetBitmapBitsPerPixel knows.
    Bitmap unknown{1, 1, 4, memory, static_cast<BitmapFormat>(7)};
    EXPECT_EQ(WriteBitmap(&unknown, folder.File("a.bmp").c_str()), 0);
    EXPECT_STREQ(GetBitmapError(), "Invalid pixel format");

    if (std::filesystem::exists("/dev/full")) {
        // A full disk shows only when the buffered bytes reach it: that is still a failure.
        Bitmap converted{2, 2, 8, memory, BitmapFormat::Bgrx32};
        EXPECT_EQ(WriteBitmap(&converted, "/dev/full"), 0);
        EXPECT_STREQ(GetBitmapError(), "Could not write bitmap pixels");
    }
}

TEST(GetBitmapPixel, PacksRedIntoTheLowByte) {
    uint8_t bytes[4] = {0x10, 0x20, 0x30, 0x40};
    Bitmap bgr{1, 1, 4, bytes, BitmapFormat::Bgr24};
    Bitmap rgb{1, 1, 4, bytes, BitmapFormat::Rgb24};
    Bitmap grey{1, 1, 4, bytes, BitmapFormat::Grey8};
    EXPECT_EQ(GetBitmapPixel(&bgr, 0, 0), 0x102030u);
    EXPECT_EQ(GetBitmapPixel(&rgb, 0, 0), 0x302010u);
    // Grey returns its one byte alone, not spread over three channels.
    EXPECT_EQ(GetBitmapPixel(&grey, 0, 0), 0x10u);
    uint8_t xrgb_bytes[4] = {0x00, 0x30, 0x20, 0x10};
    Bitmap xrgb{1, 1, 4, xrgb_bytes, BitmapFormat::Xrgb32};
    // The bytes x, r, g, b with r = 0x30 pack to 0x102030.
    EXPECT_EQ(GetBitmapPixel(&xrgb, 0, 0), 0x102030u);
    // The second row starts at the stride, not at the row's bytes.
    uint8_t two_rows[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Bitmap tall{1, 2, 4, two_rows, BitmapFormat::Rgb24};
    // Row 1 starts at byte 4, which gives r = 5, g = 6, b = 7.
    EXPECT_EQ(GetBitmapPixel(&tall, 0, 1), 0x070605u);
}

#ifndef NDEBUG
// Runs only without NDEBUG; each pattern must appear in the message of the check that stops the
// call.
TEST(GetBitmapPixelDeathTest, OutsideTheBitmapIsAProgrammingError) {
    uint8_t bytes[4] = {};
    Bitmap bitmap{1, 1, 4, bytes, BitmapFormat::Grey8};
    EXPECT_DEATH(GetBitmapPixel(nullptr, 0, 0), "bitmap");
    EXPECT_DEATH(GetBitmapPixel(&bitmap, -1, 0), "x >= 0");
    EXPECT_DEATH(GetBitmapPixel(&bitmap, 1, 0), "x < bitmap->width");
    EXPECT_DEATH(GetBitmapPixel(&bitmap, 0, -1), "y >= 0");
    EXPECT_DEATH(GetBitmapPixel(&bitmap, 0, 1), "y < bitmap->height");
}
#endif

TEST(GetBitmapBitsPerPixel, ByFormat) {
    // Code 0 is 8-bit, codes 1 and 2 are 24-bit, and codes 3 to 6 are 32-bit.
    const int expected[] = {8, 24, 24, 32, 32, 32, 32};
    for (int code = 0; code <= 6; ++code) {
        Bitmap bitmap;
        bitmap.format = static_cast<BitmapFormat>(code);
        EXPECT_EQ(GetBitmapBitsPerPixel(&bitmap), expected[code]) << code;
    }
    Bitmap unknown;
    unknown.format = static_cast<BitmapFormat>(7);
    EXPECT_EQ(GetBitmapBitsPerPixel(&unknown), 0);
    EXPECT_STREQ(GetBitmapError(), "Invalid pixel format");
}

TEST(FreeBitmapPixels, TwiceSucceedsAndNullFails) {
    TestFolder folder;
    const std::string name = folder.File("one.bmp");
    WriteBytes(name, Build({.width = 1, .height = 1, .bits = 24, .rows = {1, 2, 3, 0}}));
    Bitmap bitmap;
    ASSERT_EQ(ReadBitmap(&bitmap, name.c_str()), 1);
    EXPECT_EQ(FreeBitmapPixels(&bitmap), 1);
    EXPECT_EQ(FreeBitmapPixels(&bitmap), 1);
    EXPECT_EQ(bitmap.pixels, nullptr);
    // Only a null record is an error here.
    EXPECT_EQ(FreeBitmapPixels(nullptr), 0);
    EXPECT_STREQ(GetBitmapError(), "Invalid parameters");
}

}  // namespace
}  // namespace lumora
