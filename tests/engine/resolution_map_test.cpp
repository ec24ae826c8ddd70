#include "engine/resolution_map.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "engine/mask_set_holder.h"
#include "tests/support/test_folder.h"

namespace lumora {
namespace {

using test::ReadBytes;
using test::TestFolder;

// Runs a test inside its own folder: the mask files land in the current directory.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~InFolder() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

class ResolutionMapTest : public ::testing::Test {
protected:
    ResolutionMapTest() : in_folder_(folder_.path()) { log_.Open(folder_.File("log.txt")); }

    std::string Log() {
        const auto bytes = ReadBytes(folder_.File("log.txt"));
        return {bytes.begin(), bytes.end()};
    }

    // Writes a width x height map, all `fill` except the given full samples.
    std::string WriteMap(const std::string& name, int width, int height, std::uint8_t fill,
                         std::vector<std::pair<int, int>> full = {},
                         BitmapFormat format = BitmapFormat::Grey8) {
        const int bytes = format == BitmapFormat::Grey8 ? 1 : 3;
        const int stride = (width * bytes + 3) & ~3;
        std::vector<std::uint8_t> samples(static_cast<std::size_t>(stride) * height, fill);
        for (auto [x, y] : full) samples[static_cast<std::size_t>(y) * stride + x * bytes] = 255;
        const Bitmap bitmap{width, height, stride, samples.data(), format};
        EXPECT_EQ(WriteBitmap(&bitmap, folder_.File(name).c_str()), 1);
        return folder_.File(name);
    }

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

TEST_F(ResolutionMapTest, RefusesMissingAndColourMaps) {
    ExpectFailure([&] { ResolutionMap map(log_, folder_.File("none.bmp")); },
                  "Could not load resolution map image");
    const std::string colour = WriteMap("colour.bmp", 5, 3, 0, {}, BitmapFormat::Bgr24);
    ExpectFailure([&] { ResolutionMap map(log_, colour); },
                  "The resolution map must be an 8 bits per pixel greyscale image.");
    EXPECT_EQ(Log(),
              "Reading resolution map...\n" + folder_.File("none.bmp") +
                  ": Could not open file for reading\n"
                  "Reading resolution map...\n5 X 3, 24 bpp\n");
}

// An 8-bit file header with the palette and no rows; a negative height stores the rows top down.
test::Bytes EmptyMapFile(int32_t width, int32_t height) {
    test::Bytes bytes = {'B', 'M'};
    for (uint32_t value : {1078u, 0u, 1078u, 40u}) test::PutU32(bytes, value);
    test::PutU32(bytes, static_cast<uint32_t>(width));
    test::PutU32(bytes, static_cast<uint32_t>(height));
    test::PutU16(bytes, 1);
    test::PutU16(bytes, 8);
    for (int i = 0; i < 6; ++i) test::PutU32(bytes, 0);
    bytes.resize(1078, 0);
    return bytes;
}

TEST_F(ResolutionMapTest, EmptyMapIsRefusedWithoutReadingItsRows) {
    struct Case {
        int32_t width;
        int32_t height;
        const char* reason;
    };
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
        EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1), name + c.reason);
    }
}

TEST_F(ResolutionMapTest, SavesEveryMask) {
    ResolutionMap map(log_, WriteMap("map.bmp", 101, 101, 0, {{60, 40}}));
    MaskSettings settings;
    settings.save_masks = true;
    MaskSetHolder holder(log_, settings, map.bitmap());
    ASSERT_EQ(holder.set().count, 4);
    for (int n = 0; n < 4; ++n) {
        const std::string name = "mask0" + std::to_string(n) + ".bmp";
        Bitmap mask;
        ASSERT_EQ(ReadBitmap(&mask, name.c_str()), 1) << name;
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
    MaskSetHolder holder(log_, MaskSettings{}, map.bitmap());
    EXPECT_EQ(holder.set().count, 4);
    EXPECT_FALSE(std::filesystem::exists("mask00.bmp"));
}

TEST_F(ResolutionMapTest, HolderThrowsTheEngineText) {
    ResolutionMap map(log_, WriteMap("map.bmp", 20, 10, 255));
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
    MaskSettings settings;
    settings.save_masks = true;
    ExpectFailure([&] { MaskSetHolder holder(log_, settings, map.bitmap()); },
                  "Could not save mask bitmap");
}

}  // namespace
}  // namespace lumora
