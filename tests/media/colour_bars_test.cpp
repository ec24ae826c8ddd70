// Colour bars made the ways labs' movies come (limited-range BT.709 and BT.601, full range, tagged
// or not), through the decoder and the display's conversion; and Lumora's frames through the
// encoder and a player's decoding. Each bar must come out as the colour it was made as.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "colour/colour_converter.h"
#include "media/movie_decoder.h"
#include "media/movie_encoder.h"
#include "tests/support/failure_of.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_movie_reader.h"
#include "tests/support/test_movie_writer.h"

namespace lumora {
namespace {

using test::Bytes;
using test::TestFolder;
using test::TestVideo;
using Rgb = std::array<int, 3>;

constexpr Rgb kBars[] = {{0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
constexpr int kBarCount = 6;
constexpr int kBarWidth = 16;
constexpr int kWidth = kBarCount * kBarWidth;

struct Coding {
    double red_weight;
    double blue_weight;
    bool full_range;
};
constexpr Coding kBt601{0.299, 0.114, false};
constexpr Coding kBt709{0.2126, 0.0722, false};

uint8_t Code(double value) { return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, value)))); }

// The Y'CbCr codes of a colour under a matrix and range, from the defining equations.
std::array<uint8_t, 3> YuvOf(const Rgb& rgb, const Coding& coding) {
    const double r = rgb[0] / 255.0;
    const double g = rgb[1] / 255.0;
    const double b = rgb[2] / 255.0;
    const double y = coding.red_weight * r + (1 - coding.red_weight - coding.blue_weight) * g + coding.blue_weight * b;
    const double cb = (b - y) / (2 * (1 - coding.blue_weight));
    const double cr = (r - y) / (2 * (1 - coding.red_weight));
    const double luma = coding.full_range ? 255.0 : 219.0;
    const double chroma = coding.full_range ? 255.0 : 224.0;
    return {Code((coding.full_range ? 0 : 16) + luma * y), Code(128 + chroma * cb), Code(128 + chroma * cr)};
}

// The bars side by side, kBarWidth pixels each, in LUV's layout (chroma planes of the halves).
std::vector<Bytes> BarPlanes(int height, const Coding& coding, int chroma_width, int chroma_height) {
    Bytes y;
    Bytes u;
    Bytes v;
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < kWidth; ++x) y.push_back(YuvOf(kBars[x / kBarWidth], coding)[0]);
    }
    for (int row = 0; row < chroma_height; ++row) {
        for (int x = 0; x < chroma_width; ++x) {
            const auto yuv = YuvOf(kBars[x * 2 / kBarWidth], coding);
            u.push_back(yuv[1]);
            v.push_back(yuv[2]);
        }
    }
    return {y, u, v};
}

// Each bar's middle pixel of an RGB picture kWidth wide, against the colour it was made as.
void ExpectBars(const Bytes& rgb, int height, int tolerance, const std::string& what) {
    const std::size_t row = static_cast<std::size_t>(height / 2) * kWidth;
    for (int bar = 0; bar < kBarCount; ++bar) {
        const std::size_t pixel = (row + static_cast<std::size_t>(bar * kBarWidth + kBarWidth / 2)) * 3;
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(rgb.at(pixel + c), kBars[bar][c], tolerance) << what << ": bar " << bar << ", channel " << c;
        }
    }
}

struct Source {
    const char* name;
    Coding coding;
    std::string color_range;  // the tags written; empty: none
    std::string colorspace;
    int height;
    std::string description;  // what the decoder says of the colours
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

class ColourBarSource : public ::testing::TestWithParam<Source> {};

// A lab's H.264 movie, however its colours are coded, reaches the screen as the colours it was
// made as; and with keep_range its samples stay as stored.
TEST_P(ColourBarSource, DecodesToTheDisplaysColours) {
    const Source& source = GetParam();
    TestFolder folder;
    TestVideo video;
    video.width = kWidth;
    video.height = source.height;
    video.color_range = source.color_range;
    video.colorspace = source.colorspace;
    const std::vector<Bytes> planes = BarPlanes(source.height, source.coding, kWidth / 2, (source.height + 1) / 2);
    video.frames = {planes, planes};
    const std::string name = folder.File("bars.mp4");
    test::WriteTestMovie(name, "libx264", video);

    MovieDecoder decoder(name);
    EXPECT_EQ(decoder.colour_description(), source.description);
    const std::size_t luma = static_cast<std::size_t>(kWidth) * source.height;
    const std::size_t chroma = luma / 4;
    Bytes frame(luma + 2 * chroma);
    ASSERT_TRUE(decoder.ReadFrame(frame.data(), frame.data() + luma, frame.data() + luma + chroma));
    Bytes rgb(luma * 3);
    ColourConverter(rgb.data(), kWidth, source.height, kWidth * 3, frame.data(), frame.data() + luma,
                    frame.data() + luma + chroma, 3, 0);
    ExpectBars(rgb, source.height, 3, source.name);

    MovieDecoder stored(name, {.keep_range = true});
    Bytes kept(frame.size());
    ASSERT_TRUE(stored.ReadFrame(kept.data(), kept.data() + luma, kept.data() + luma + chroma));
    const std::size_t middle = static_cast<std::size_t>(source.height / 2) * kWidth + kBarWidth / 2;
    for (int bar = 0; bar < kBarCount; ++bar) {
        EXPECT_NEAR(kept[middle + bar * kBarWidth], planes[0][middle + bar * kBarWidth], 1) << "bar " << bar;
    }
}

constexpr Coding kFullBt601{0.299, 0.114, true};
constexpr Coding kFullBt709{0.2126, 0.0722, true};

INSTANTIATE_TEST_SUITE_P(
    Media, ColourBarSource,
    ::testing::Values(
        Source{"LimitedBt709", kBt709, "tv", "bt709", 16, "limited-range BT.709, converted to full-range BT.601"},
        Source{"LimitedBt601", kBt601, "tv", "smpte170m", 16, "limited-range BT.601, converted to full-range BT.601"},
        Source{"FullRangeBt601", kFullBt601, "pc", "bt470bg", 16, "full-range BT.601, kept as stored"},
        Source{"FullRangeBt709", kFullBt709, "pc", "bt709", 16, "full-range BT.709, converted to full-range BT.601"},
        Source{"UntaggedBelowHdIsLimitedBt601", kBt601, "", "", 16,
               "limited-range BT.601 (untagged), converted to full-range BT.601"},
        Source{"UntaggedHdIsLimitedBt709", kBt709, "", "", 720,
               "limited-range BT.709 (untagged), converted to full-range BT.601"}),
    [](const auto& info) { return std::string(info.param.name); });

// With keep_range the decoder says what it kept; a matrix it can't convert is refused unless kept.
TEST(ColourBars, KeepRangeIsReportedAndUnknownMatricesAreRefused) {
    TestFolder folder;
    TestVideo video;
    video.width = kWidth;
    video.height = 16;
    video.color_range = "tv";
    video.colorspace = "bt709";
    video.frames = {BarPlanes(16, kBt709, kWidth / 2, 8)};
    test::WriteTestMovie(folder.File("bars.mkv"), "ffv1", video);
    EXPECT_EQ(MovieDecoder(folder.File("bars.mkv"), {.keep_range = true}).colour_description(),
              "limited-range BT.709, kept as stored (not converted to full-range BT.601)");
    EXPECT_EQ(MovieDecoder(folder.File("bars.mkv"), {.grey = true}).colour_description(),
              "limited-range BT.709, its luma converted to full range");

    video.colorspace = "ycgco";
    test::WriteTestMovie(folder.File("ycgco.mkv"), "ffv1", video);
    EXPECT_EQ(test::FailureOf([&] { MovieDecoder decoder(folder.File("ycgco.mkv")); }),
              folder.File("ycgco.mkv") +
                  ": its colours are coded as ycgco, which can't be converted (--keep-range keeps them as stored)");
    EXPECT_EQ(MovieDecoder(folder.File("ycgco.mkv"), {.keep_range = true}).colour_description(),
              "limited-range ycgco, kept as stored");
}

struct Export {
    const char* name;
    std::string file;
    int height;
    bool lossless;
    std::string color_range;  // the tags a player reads
    std::string colorspace;
};

void PrintTo(const Export& c, std::ostream* out) { *out << c.name; }

class ColourBarExport : public ::testing::TestWithParam<Export> {};

// Lumora's full-range BT.601 frames, written by the encoder, show as the same colours in a player
// that reads the tags; lossless movies keep the very planes.
TEST_P(ColourBarExport, PlayersShowTheColoursLumoraShows) {
    const Export& c = GetParam();
    TestFolder folder;
    const std::vector<Bytes> planes = BarPlanes(c.height, kFullBt601, kWidth / 2, c.height / 2);
    EncoderSettings settings;
    settings.lossless = c.lossless;
    {
        MovieEncoder encoder(folder.File(c.file), kWidth, c.height, false, settings);
        encoder.WriteFrame(planes[0].data(), planes[1].data(), planes[2].data());
        encoder.Finish();
    }
    const test::TestMovie movie = test::ReadTestMovie(folder.File(c.file));
    EXPECT_EQ(movie.color_range, c.color_range);
    EXPECT_EQ(movie.colorspace, c.colorspace);
    EXPECT_EQ(movie.color_primaries, "bt709");
    EXPECT_EQ(movie.color_trc, "bt709");
    const std::vector<Bytes> rgb = test::ReadTestMovieRgb(folder.File(c.file));
    ASSERT_EQ(rgb.size(), 1u);
    ExpectBars(rgb[0], c.height, 4, c.name);
    if (c.lossless) {
        Bytes given = planes[0];
        given.insert(given.end(), planes[1].begin(), planes[1].end());
        given.insert(given.end(), planes[2].begin(), planes[2].end());
        EXPECT_EQ(movie.frames.at(0), given);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Media, ColourBarExport,
    ::testing::Values(Export{"Mp4BelowHdIsLimitedBt601", "bars.mp4", 16, false, "tv", "bt470bg"},
                      Export{"MkvHdIsLimitedBt709", "bars.mkv", 720, false, "tv", "bt709"},
                      Export{"LosslessKeepsThePlanesTaggedFullRange", "bars.mkv", 16, true, "pc", "bt470bg"},
                      Export{"LosslessMp4", "bars.mp4", 720, true, "pc", "bt470bg"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumora
