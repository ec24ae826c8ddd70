/*
 * Tests for ResolutionMap, CheckResolutionMapFile and MaskSetHolder, which load an 8-bit grey BMP
 * or PNG resolution map, report progress and reasons to a log file, and turn the map into a mask
 * set that can be saved as mask files. Each test runs in a fresh folder that becomes the current
 * directory, because the holder writes mask00.bmp, mask01.bmp and so on there. The log is read
 * back from disk so the exact lines can be compared. Failures arrive as Failure exceptions whose
 * message is checked apart from the log lines that name the file and its reason.
 */
#include "engine/resolution_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "engine/mask_set_holder.h"
#include "tests/support/test_bitmap.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_png.h"

#include <png.h>

namespace lumora {
namespace {

using test::ReadBytes;
using test::TestFolder;

// Runs a test inside its own folder: the mask files land in the current directory.
class InFolder {
public:
    // Saves the working directory before switching into path, and the destructor switches back, so
    // the change lasts only as long as this object.
    explicit InFolder(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~InFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

class ResolutionMapTest : public ::testing::Test {
protected:
    // Member order matters: folder_ is built before in_folder_ switches into it, and log_ opens
    // its file in that folder after both.
    ResolutionMapTest() : in_folder_(folder_.path()) { log_.Open(folder_.File("log.txt")); }

    std::string Log() {
        // Reads the whole log file from disk, so the result holds every line written so far.
        const auto bytes = ReadBytes(folder_.File("log.txt"));
        return {bytes.begin(), bytes.end()};
    }

    // Writes a width x height map, all `fill` except the given full samples.
    std::string WriteMap(const std::string& name, int width, int height, std::uint8_t fill,
                         std::vector<std::pair<int, int>> full = {},
                         BitmapFormat format = BitmapFormat::Grey8) {
        // Grey8 samples take one byte and Bgr24 three, and rows are padded to a multiple of four
        // bytes; for example, width 5 in Bgr24 is 15 bytes, giving stride 16.
        const int bytes = format == BitmapFormat::Grey8 ? 1 : 3;
        const int stride = (width * bytes + 3) & ~3;
        std::vector<std::uint8_t> samples(static_cast<std::size_t>(stride) * height, fill);
        // For a 24-bit map, only the first byte of each listed sample is set to 255.
        for (auto [x, y] : full) samples[static_cast<std::size_t>(y) * stride + x * bytes] = 255;
        const Bitmap bitmap{width, height, stride, samples.data(), format};
        EXPECT_EQ(WriteBitmap(&bitmap, folder_.File(name).c_str()), 1);
        return folder_.File(name);
    }

    // Fails the test if action returns normally, and requires that the Failure carry exactly
    // message; other exception types leave the test uncaught.
    void ExpectFailure(const std::function<void()>& action, const std::string& message) {
        try {
            action();
            ADD_FAILURE() << "no failure, expected " << message;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), message);
        }
    }

    TestFolder folder_;
    InFolder in_folder_;
    LogFile log_;
};

TEST_F(ResolutionMapTest, ReadsAGreyMapAndReportsItsSize) {
    const std::string name = WriteMap("map.bmp", 101, 77, 9);
    ResolutionMap map(log_, name);
    EXPECT_EQ(map.bitmap().width, 101);
    EXPECT_EQ(map.bitmap().height, 77);
    EXPECT_EQ(map.bitmap().pixels[0], 9);
    EXPECT_EQ(Log(), "Reading resolution map...\n101 X 77, 8 bpp\n");
    map.Release();
    EXPECT_EQ(map.bitmap().pixels, nullptr);
}

// Every failure names the file on the line before its message; a file of the wrong format also
// says what a map must be. The quiet header check before the movie reports the same lines.
TEST_F(ResolutionMapTest, EachRefusedMapIsNamedWithItsReason) {
    const std::string format = "a resolution map is an 8-bit grey BMP or PNG";
    const std::string colour = WriteMap("colour.bmp", 5, 3, 0, {}, BitmapFormat::Bgr24);
    const std::string colour_png = folder_.File("colour.png");
    ASSERT_TRUE(test::WriteTestPng(colour_png, 2, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3, 4, 5, 6}}));
    const std::string deep_png = folder_.File("deep.png");
    ASSERT_TRUE(test::WriteTestPng(deep_png, 1, 1, PNG_COLOR_TYPE_GRAY, 16, {{1, 2}}));
    const std::string text = folder_.File("notes.txt");
    test::WriteFile(text, "not a picture\n");
    const std::string none = folder_.File("none.bmp");
    // A file that decodes but is not 8 bits per pixel logs its size and depth before throwing this
    // text; a file that cannot be opened or decoded logs no size line and throws the load text.
    const std::string bad_size = "The resolution map must be an 8 bits per pixel greyscale image.";
    const std::string unloadable = "Could not load resolution map image";
    const struct {
        std::string name;
        std::string lines;  // after "Reading resolution map..."
        std::string message;
    } cases[] = {
        {none, none + ": Could not open file for reading\n", unloadable},
        {colour, "5 X 3, 24 bpp\n" + colour + ": 24 bits per pixel; " + format + "\n", bad_size},
        {colour_png, "2 X 1, 24 bpp\n" + colour_png + ": 24 bits per pixel; " + format + "\n", bad_size},
        {deep_png,
         deep_png + ": Unsupported PNG sample depth: only 8 bits per sample are supported; " + format + "\n",
         unloadable},
        {text, text + ": Invalid bitmap header; " + format + "\n", unloadable},
    };
    for (const auto& c : cases) {
        // Each case runs through both the loader and the quiet check, and both must log the same
        // lines.
        for (const bool quiet_check_first : {false, true}) {
            // Only the lines this run adds are compared, from the saved length onward.
            const std::size_t before = Log().size();
            if (quiet_check_first) {
                ExpectFailure([&] { CheckResolutionMapFile(log_, c.name); }, c.message);
            } else {
                ExpectFailure([&] { ResolutionMap map(log_, c.name); }, c.message);
            }
            EXPECT_EQ(Log().substr(before), "Reading resolution map...\n" + c.lines) << c.name;
        }
    }
}

TEST_F(ResolutionMapTest, QuietCheckPassesAUsableMapWithoutALine) {
    // A grey BMP and a grey PNG both pass the quiet check, and nothing is written to the log.
    CheckResolutionMapFile(log_, WriteMap("map.bmp", 3, 2, 9));
    const std::string png = folder_.File("map.png");
    ASSERT_TRUE(test::WriteTestPng(png, 3, 2, PNG_COLOR_TYPE_GRAY, 8, {{1, 2, 3}, {4, 5, 6}}));
    CheckResolutionMapFile(log_, png);
    EXPECT_EQ(Log(), "");
}

// The same samples as BMP and as PNG: the same map and the same masks, centres and regions.
TEST_F(ResolutionMapTest, AGreyPngMapGivesTheMasksOfTheSameMapAsBmp) {
    const int width = 67;
    const int height = 45;
    std::vector<std::vector<std::uint8_t>> rows(height, std::vector<std::uint8_t>(width));
    const int stride = (width + 3) & ~3;
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Full detail in the middle falling off outward, every grey level band present.
            const int distance = std::abs(x - width / 2) * 6 + std::abs(y - height / 2) * 9;
            const auto grey = static_cast<std::uint8_t>(std::max(0, 255 - distance));
            rows[y][x] = grey;
            samples[static_cast<std::size_t>(y) * stride + x] = grey;
        }
    }
    const Bitmap source{width, height, stride, samples.data(), BitmapFormat::Grey8};
    ASSERT_EQ(WriteBitmap(&source, folder_.File("map.bmp").c_str()), 1);
    // The PNG gets the same samples as unpadded rows.
    ASSERT_TRUE(test::WriteTestPng(folder_.File("map.png"), width, height, PNG_COLOR_TYPE_GRAY, 8, rows));

    ResolutionMap bmp(log_, folder_.File("map.bmp"));
    ResolutionMap png(log_, folder_.File("map.png"));
    // The PNG map must come out with the BMP's padded stride, so the byte comparison covers the
    // padding as well.
    ASSERT_EQ(png.bitmap().stride, bmp.bitmap().stride);
    ASSERT_EQ(png.bitmap().format, BitmapFormat::Grey8);
    EXPECT_EQ(std::vector<std::uint8_t>(png.bitmap().pixels, png.bitmap().pixels + samples.size()), samples);

    MaskSettings settings;
    settings.region_width = 4;
    settings.region_height = 4;
    MaskSetHolder from_bmp(log_, settings, bmp.bitmap());
    MaskSetHolder from_png(log_, settings, png.bitmap());
    const MaskSet& a = from_bmp.set();
    const MaskSet& b = from_png.set();
    // Every mask's size, stride, bytes, centre and region list must agree between the two maps.
    ASSERT_EQ(a.count, b.count);
    for (int n = 0; n < a.count; ++n) {
        const Image& mask = a.masks[n];
        ASSERT_EQ(mask.width, b.masks[n].width) << n;
        ASSERT_EQ(mask.height, b.masks[n].height) << n;
        ASSERT_EQ(mask.stride, b.masks[n].stride) << n;
        EXPECT_GT(mask.width, 0) << n;
        const std::size_t bytes = static_cast<std::size_t>(mask.stride) * mask.height;
        EXPECT_EQ(std::memcmp(mask.pixels, b.masks[n].pixels, bytes), 0) << n;
        EXPECT_EQ(a.centre_x[n], b.centre_x[n]) << n;
        EXPECT_EQ(a.centre_y[n], b.centre_y[n]) << n;
        ASSERT_EQ(a.region_counts[n], b.region_counts[n]) << n;
        for (int r = 0; r < a.region_counts[n]; ++r) {
            EXPECT_EQ(a.regions[n][r].x1, b.regions[n][r].x1);
            EXPECT_EQ(a.regions[n][r].y1, b.regions[n][r].y1);
            EXPECT_EQ(a.regions[n][r].x2, b.regions[n][r].x2);
            EXPECT_EQ(a.regions[n][r].y2, b.regions[n][r].y2);
        }
    }
    from_png.Release();
    from_bmp.Release();
}

// An 8-bit file header with the palette and no rows; a negative height stores the rows top down.
test::Bytes EmptyMapFile(int32_t width, int32_t height) {
    test::Bytes bytes = test::BitmapHeaders(width, height, 8, 1024, 0);
    // Pads the file to 1078 bytes, the 14-byte file header, the 40-byte info header and the
    // 1024-byte palette, with nothing after.
    bytes.resize(1078, 0);
    return bytes;
}

TEST_F(ResolutionMapTest, EmptyMapIsRefusedWithoutReadingItsRows) {
    struct Case {
        int32_t width;
        int32_t height;
        const char* reason;
    };
    // With zero width or zero height and a height read bottom up, the map is refused as empty and
    // the message prints the stored size; the top-down case with zero width fails on the row read
    // instead.
    const Case cases[] = {
        {0, INT32_MAX, ": the map is empty (0 x 2147483647 pixels)\n"},
        {7, 0, ": the map is empty (7 x 0 pixels)\n"},
        {0, -INT32_MAX, ": Could not read pixels\n"},  // top down: a row of no bytes is not read
    };
    for (const Case& c : cases) {
        const std::string name = folder_.File("empty.bmp");
        test::WriteBytes(name, EmptyMapFile(c.width, c.height));
        ExpectFailure([&] { ResolutionMap map(log_, name); }, "Could not load resolution map image");
        const std::string log = Log();
        // Compares only the last line: rfind starts before the final newline, so it finds the
        // newline that ends the line before.
        EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1), name + c.reason);
    }
}

TEST_F(ResolutionMapTest, SavesEveryMask) {
    // A 101 x 101 map of zero with one full sample at (60, 40).
    ResolutionMap map(log_, WriteMap("map.bmp", 101, 101, 0, {{60, 40}}));
    MaskSettings settings;
    settings.save_masks = true;
    MaskSetHolder holder(log_, settings, map.bitmap());
    // With the default settings the set holds four masks, saved as mask00.bmp to mask03.bmp in the
    // current folder.
    ASSERT_EQ(holder.set().count, 4);
    for (int n = 0; n < 4; ++n) {
        const std::string name = "mask0" + std::to_string(n) + ".bmp";
        Bitmap mask;
        ASSERT_EQ(ReadBitmap(&mask, name.c_str()), 1) << name;
        // Each saved mask is a single full sample, 1 x 1 at 255.
        EXPECT_EQ(mask.width, 1);
        EXPECT_EQ(mask.height, 1);
        EXPECT_EQ(mask.pixels[0], 255);
        FreeBitmapPixels(&mask);
    }
    EXPECT_NE(Log().find("Creating resolution map masks...\n"
                         "Writing mask00.bmp\nWriting mask01.bmp\n"
                         "Writing mask02.bmp\nWriting mask03.bmp\n"),
              std::string::npos);
    holder.Release();
}

TEST_F(ResolutionMapTest, WritesAnnouncesAndRemovesEmptyMasks) {
    // An all-zero map with three levels gives two masks, both of zero size, so the holder writes
    // each file and then removes it with a log line.
    ResolutionMap map(log_, WriteMap("map.bmp", 20, 10, 0));
    MaskSettings settings;
    settings.pyramid_levels = 3;
    settings.save_masks = true;
    MaskSetHolder holder(log_, settings, map.bitmap());
    EXPECT_FALSE(std::filesystem::exists("mask00.bmp"));
    EXPECT_FALSE(std::filesystem::exists("mask01.bmp"));
    const std::string log = Log();
    EXPECT_EQ(log.substr(log.find("Creating")),
              "Creating resolution map masks...\n"
              "Writing mask00.bmp\nZero dimension image.  Removing mask00.bmp\n"
              "Writing mask01.bmp\nZero dimension image.  Removing mask01.bmp\n");
}

TEST_F(ResolutionMapTest, MasksAreNotWrittenUnlessAsked) {
    ResolutionMap map(log_, WriteMap("map.bmp", 20, 10, 255));
    // Without save_masks the holder still makes four masks but writes no file.
    MaskSetHolder holder(log_, MaskSettings{}, map.bitmap());
    EXPECT_EQ(holder.set().count, 4);
    EXPECT_FALSE(std::filesystem::exists("mask00.bmp"));
}

TEST_F(ResolutionMapTest, HolderThrowsTheEngineText) {
    ResolutionMap map(log_, WriteMap("map.bmp", 20, 10, 255));
    // Level counts of 1 and 18 and both int extremes, and criteria of 0 and 1.5, are each refused
    // before any mask file is written.
    struct Case {
        int levels;
        double criterion;
        const char* message;
    } const cases[] = {{1, 0.5, "Invalid 'levels' parameter"},
                       {18, 0.5, "Invalid 'levels' parameter"},
                       {INT32_MIN, 0.5, "Invalid 'levels' parameter"},
                       {INT32_MAX, 0.5, "Invalid 'levels' parameter"},
                       {5, 0.0, "Invalid 'criterion' parameter"},
                       {5, 1.5, "Invalid 'criterion' parameter"}};
    for (const Case& c : cases) {
        MaskSettings settings;
        settings.pyramid_levels = c.levels;
        settings.criterion = c.criterion;
        settings.save_masks = true;
        ExpectFailure([&] { MaskSetHolder holder(log_, settings, map.bitmap()); }, c.message);
    }
    EXPECT_FALSE(std::filesystem::exists("mask00.bmp"));

    std::filesystem::create_directory("mask01.bmp");  // cannot be opened as a file
    // The directory named like the second mask blocks its save, so the holder throws the save
    // text.
    MaskSettings settings;
    settings.save_masks = true;
    ExpectFailure([&] { MaskSetHolder holder(log_, settings, map.bitmap()); },
                  "Could not save mask bitmap");
}

// When the masks themselves cannot be made, the mask module's reason goes on the line before the
// engine's text, which stays as it is. A refusal of the engine's own right after has no reason line,
// nor the one before left over.
TEST_F(ResolutionMapTest, HolderPrintsTheMaskModulesReasonBeforeItsText) {
    // 16 x 16 full samples; short_rows shares them but claims a stride of 8, below the width.
    std::vector<std::uint8_t> samples(16 * 16, 255);
    const Bitmap good{16, 16, 16, samples.data(), BitmapFormat::Grey8};
    const Bitmap short_rows{16, 16, 8, samples.data(), BitmapFormat::Grey8};  // a stride below the width
    const struct {
        const Bitmap* map;
        int levels;
        const char* reason_lines;
        const char* message;
    } cases[] = {{&short_rows, 5, "Invalid parameters\n", "Could not create masks"},
                 {&good, 1, "", "Invalid 'levels' parameter"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Only the lines added during this case are compared, and they must start with the
        // creation line.
        const std::size_t logged = Log().size();
        MaskSettings settings;
        settings.pyramid_levels = c.levels;
        ExpectFailure([&] { MaskSetHolder holder(log_, settings, *c.map); }, c.message);
        EXPECT_EQ(Log().substr(logged), std::string("Creating resolution map masks...\n") + c.reason_lines);
    }
}

}  // namespace
}  // namespace lumora
