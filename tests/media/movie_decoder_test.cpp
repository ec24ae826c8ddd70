#include "media/movie_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "base/failure.h"
#include "tests/support/failure_of.h"
#include "tests/support/memory_input.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_movie_writer.h"

namespace lumora {
namespace {

using test::Bytes;
using test::FailureOf;
using test::FullRangeBt601;
using test::LuvChroma;
using test::MakeTestVideo;
using test::MemoryInput;
using test::Psnr;
using test::TestFolder;
using test::TestVideo;
using test::WriteTestMovie;

// One decoded frame in LUV's layout.
struct Planes {
    Bytes y;
    Bytes u;
    Bytes v;
};

std::vector<Planes> ReadAll(MovieDecoder& decoder) {
    std::vector<Planes> frames;
    const auto luma = static_cast<std::size_t>(decoder.width()) * decoder.height();
    const auto chroma = decoder.grey() ? 0 : static_cast<std::size_t>(decoder.width() / 2) * (decoder.height() / 2);
    for (;;) {
        Planes planes{Bytes(luma), Bytes(chroma), Bytes(chroma)};
        if (!decoder.ReadFrame(planes.y.data(), planes.u.data(), planes.v.data())) break;
        frames.push_back(std::move(planes));
    }
    EXPECT_EQ(decoder.frames_read(), static_cast<int64_t>(frames.size()));
    return frames;
}

// The planes LUV keeps of frame `index` of a yuv420p or gray video.
Planes Expected(const TestVideo& video, std::size_t index) {
    const std::vector<Bytes>& planes = video.frames.at(index);
    if (planes.size() == 1) return {planes[0], {}, {}};
    return {planes[0], LuvChroma(planes[1], video.width, video.height), LuvChroma(planes[2], video.width, video.height)};
}

struct LosslessCase {
    const char* name;
    std::string file;
    std::string encoder;
    TestVideo video;
};

void PrintTo(const LosslessCase& c, std::ostream* out) { *out << c.name; }

class LosslessMovie : public ::testing::TestWithParam<LosslessCase> {};

// FFV1 and PNG keep every sample, and a full-range BT.601 or grey movie at its own size is copied
// as it is: every plane comes back byte for byte, odd sizes losing only the chroma LUV has no room
// for.
TEST_P(LosslessMovie, ComesBackByteForByte) {
    const LosslessCase& c = GetParam();
    TestFolder folder;
    const std::string name = folder.File(c.file);
    WriteTestMovie(name, c.encoder, c.video);

    MovieDecoder decoder(name);
    EXPECT_EQ(decoder.width(), c.video.width);
    EXPECT_EQ(decoder.height(), c.video.height);
    EXPECT_EQ(decoder.source_width(), c.video.width);
    EXPECT_EQ(decoder.grey(), c.video.pixel_format == "gray");
    EXPECT_EQ(decoder.frame_rate().numerator, c.video.rate_num);
    EXPECT_EQ(decoder.frame_rate().denominator, c.video.rate_den);
    const std::vector<Planes> frames = ReadAll(decoder);
    ASSERT_EQ(frames.size(), c.video.frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const Planes expected = Expected(c.video, f);
        EXPECT_EQ(frames[f].y, expected.y) << "frame " << f;
        EXPECT_EQ(frames[f].u, expected.u) << "frame " << f;
        EXPECT_EQ(frames[f].v, expected.v) << "frame " << f;
    }
    EXPECT_FALSE(decoder.ReadFrame(nullptr, nullptr, nullptr));  // and stays at the end
    EXPECT_EQ(CountMovieFrames(name), static_cast<int64_t>(c.video.frames.size()));
}

TestVideo WithRate(TestVideo video, int num, int den) {
    video.rate_num = num;
    video.rate_den = den;
    return video;
}

INSTANTIATE_TEST_SUITE_P(
    Media, LosslessMovie,
    ::testing::Values(LosslessCase{"Ffv1Colour", "m.mkv", "ffv1", FullRangeBt601(MakeTestVideo(16, 12, 5))},
                      LosslessCase{"Ffv1OddSizes", "m.mkv", "ffv1",
                                   FullRangeBt601(WithRate(MakeTestVideo(5, 3, 3), 30000, 1001))},
                      LosslessCase{"Ffv1Grey", "m.mkv", "ffv1", MakeTestVideo(7, 4, 2, "gray")},
                      LosslessCase{"PngGreySequence", "img%04d.png", "png", MakeTestVideo(12, 8, 4, "gray")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MovieDecoder, H264FramesComeBackCloseWithRateAndAspect) {
    TestFolder folder;
    const std::string name = folder.File("clip.mp4");
    TestVideo video = FullRangeBt601(MakeTestVideo(64, 48, 12));
    video.rate_num = 30000;
    video.rate_den = 1001;
    video.aspect_num = 4;
    video.aspect_den = 3;
    WriteTestMovie(name, "libx264", video);

    MovieDecoder decoder(name);
    EXPECT_EQ(decoder.frame_rate().numerator, 30000);
    EXPECT_EQ(decoder.frame_rate().denominator, 1001);
    EXPECT_EQ(decoder.sample_aspect().numerator, 4);
    EXPECT_EQ(decoder.sample_aspect().denominator, 3);
    EXPECT_EQ(decoder.display_aspect().numerator, 16);  // 64 x 4 : 48 x 3
    EXPECT_EQ(decoder.display_aspect().denominator, 9);
    EXPECT_EQ(decoder.frame_count(), 12);
    const std::vector<Planes> frames = ReadAll(decoder);
    // The frames the encoder held back for its B-frames come out at the end of the stream too.
    ASSERT_EQ(frames.size(), 12u);
    for (std::size_t f = 0; f < frames.size(); ++f) {
        const Planes expected = Expected(video, f);
        // crf 18 keeps this smooth material near 40 dB in every plane; a plane mixed up, shifted or
        // cut short would fall far below 35.
        EXPECT_GT(Psnr(frames[f].y.data(), expected.y.data(), expected.y.size()), 35.0) << "frame " << f;
        EXPECT_GT(Psnr(frames[f].u.data(), expected.u.data(), expected.u.size()), 35.0) << "frame " << f;
        EXPECT_GT(Psnr(frames[f].v.data(), expected.v.data(), expected.v.size()), 35.0) << "frame " << f;
    }
    EXPECT_EQ(CountMovieFrames(name), 12);
}

class DecoderOptions : public ::testing::Test {
protected:
    void SetUp() override {
        video_ = FullRangeBt601(MakeTestVideo(16, 12, 10));
        video_.rate_num = 10;
        WriteTestMovie(name_, "ffv1", video_);
    }

    // The source frames a decoder with these options delivers, by their index.
    std::vector<std::size_t> Delivered(const MovieDecoderOptions& options) {
        MovieDecoder decoder(name_, options);
        std::vector<std::size_t> indices;
        for (const Planes& planes : ReadAll(decoder)) {
            std::size_t match = video_.frames.size();
            for (std::size_t f = 0; f < video_.frames.size(); ++f) {
                if (video_.frames[f][0] == planes.y) match = f;
            }
            indices.push_back(match);
        }
        return indices;
    }

    TestFolder folder_;
    std::string name_ = folder_.File("ten.mkv");
    TestVideo video_;
};

TEST_F(DecoderOptions, StartDurationAndFrameCountChooseTheFrames) {
    using Indices = std::vector<std::size_t>;
    const struct {
        MovieDecoderOptions options;
        Indices frames;
        int64_t expected;
    } cases[] = {
        {{}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 10},
        {{.start_seconds = 0.3, .duration_seconds = 0.4}, {3, 4, 5, 6}, 4},
        {{.start_seconds = 0.25, .frames = 2}, {3, 4}, 2},
        {{.frames = 3}, {0, 1, 2}, 3},
        {{.start_seconds = 0.7}, {7, 8, 9}, 3},
        {{.duration_seconds = 0.05}, {0}, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Delivered(c.options), c.frames) << c.options.start_seconds << " " << c.options.duration_seconds;
        EXPECT_EQ(MovieDecoder(name_, c.options).frame_count(), c.expected) << c.options.start_seconds;
    }
}

TEST_F(DecoderOptions, GreyKeepsTheLuminanceAndSizeScalesEveryPlane) {
    MovieDecoder grey(name_, {.grey = true, .frames = 2});
    EXPECT_TRUE(grey.grey());
    const std::vector<Planes> luminance = ReadAll(grey);
    ASSERT_EQ(luminance.size(), 2u);
    EXPECT_EQ(luminance[1].y, video_.frames[1][0]);

    // Half the size: each plane close to the 2 x 2 averages of the source.
    MovieDecoder half(name_, {.width = 8, .height = 6});
    EXPECT_EQ(half.width(), 8);
    EXPECT_EQ(half.height(), 6);
    EXPECT_EQ(half.source_width(), 16);
    const std::vector<Planes> frames = ReadAll(half);
    ASSERT_EQ(frames.size(), 10u);
    const Planes source = Expected(video_, 4);
    const auto average = [](const Bytes& plane, int width, int height) {
        Bytes out;
        for (int y = 0; y + 1 < height; y += 2) {
            for (int x = 0; x + 1 < width; x += 2) {
                const int sum = plane[y * width + x] + plane[y * width + x + 1] + plane[(y + 1) * width + x] +
                                plane[(y + 1) * width + x + 1];
                out.push_back(static_cast<uint8_t>((sum + 2) / 4));
            }
        }
        return out;
    };
    const Bytes y = average(source.y, 16, 12);
    const Bytes u = average(source.u, 8, 6);
    EXPECT_GT(Psnr(frames[4].y.data(), y.data(), y.size()), 28.0);
    EXPECT_GT(Psnr(frames[4].u.data(), u.data(), u.size()), 28.0);
}

TEST(MovieDecoder, RgbPicturesBecomeFullRangeBt601) {
    TestFolder folder;
    TestVideo video;
    video.width = 4;
    video.height = 2;
    video.pixel_format = "rgb24";
    // Black and white left, pure red right.
    video.frames.push_back({Bytes{0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0}});
    WriteTestMovie(folder.File("p%02d.png"), "png", video);
    MovieDecoder decoder(folder.File("p%02d.png"));
    const std::vector<Planes> frames = ReadAll(decoder);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].y[0], 0);
    EXPECT_EQ(frames[0].y[4], 255);
    // Red: Y = 0.299 x 255, V = 128 + 0.5 x 255.
    EXPECT_NEAR(frames[0].y[2], 76, 1);
    EXPECT_NEAR(frames[0].v[1], 255, 1);
}

TEST(MovieDecoder, FailuresNameTheFileAndFfmpegsReason) {
    TestFolder folder;
    test::WriteFile(folder / "notes.txt", "These are notes, not a movie.\n");
    // A second of silence: a movie file without any picture.
    Bytes wave = {'R', 'I', 'F', 'F'};
    test::PutU32(wave, 36 + 16000);
    for (const char c : std::string("WAVEfmt ")) wave.push_back(static_cast<uint8_t>(c));
    for (const uint32_t value : {16u, 1u | 1u << 16, 8000u, 16000u, 2u | 16u << 16}) test::PutU32(wave, value);
    for (const char c : std::string("data")) wave.push_back(static_cast<uint8_t>(c));
    test::PutU32(wave, 16000);
    wave.resize(wave.size() + 16000, 0);
    test::WriteBytes(folder / "sound.wav", wave);
    WriteTestMovie(folder.File("short.mkv"), "ffv1", MakeTestVideo(4, 4, 2));

    const struct {
        std::string file;
        MovieDecoderOptions options;
        std::string message;
    } cases[] = {
        {"absent.mp4", {}, "Could not open " + folder.File("absent.mp4") + ": No such file or directory"},
        {"notes.txt", {}, "Could not open " + folder.File("notes.txt") + ": Invalid data found when processing input"},
        {"sound.wav", {}, folder.File("sound.wav") + " holds no video stream"},
        {"short.mkv", {.start_seconds = 5},
         folder.File("short.mkv") + ": --start 5 s is at or past the movie's end, and the movie is 0.08 s long"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FailureOf([&] { MovieDecoder decoder(folder.File(c.file), c.options); }), c.message);
    }
    EXPECT_EQ(FailureOf([&] { CountMovieFrames(folder.File("notes.txt")); }),
              "Could not open " + folder.File("notes.txt") + ": Invalid data found when processing input");
}

TEST(MovieDecoder, FrameOfAnotherSizeEndsTheMovieWithAFailure) {
    TestFolder folder;
    WriteTestMovie(folder.File("img%04d.png"), "png", MakeTestVideo(8, 8, 1, "gray"));
    WriteTestMovie(folder.File("wide%04d.png"), "png", MakeTestVideo(10, 8, 1, "gray"));
    std::filesystem::rename(folder / "wide0001.png", folder / "img0002.png");

    MovieDecoder decoder(folder.File("img%04d.png"));
    Bytes y(64);
    EXPECT_TRUE(decoder.ReadFrame(y.data(), nullptr, nullptr));
    EXPECT_EQ(FailureOf([&] { decoder.ReadFrame(y.data(), nullptr, nullptr); }),
              folder.File("img%04d.png") +
                  ": frame 1 is 10 x 8 where the frames before it are 8 x 8; a movie's frames must keep one size");
}

// LUV's chroma planes of a movie one pixel wide have no columns: the caller's buffers for them may
// be empty (null) and stay untouched.
TEST(MovieDecoder, MovieOnePixelWideComesWithoutChroma) {
    TestFolder folder;
    const std::string header = "YUV4MPEG2 W1 H4 F30:1 C420jpeg\nFRAME\n";
    Bytes movie(header.begin(), header.end());
    for (const uint8_t sample : {0x10, 0x50, 0x90, 0xd0, 0x80, 0x80, 0x80, 0x80}) movie.push_back(sample);
    test::WriteBytes(folder / "narrow.y4m", movie);
    MovieDecoder decoder(folder.File("narrow.y4m"));
    const std::vector<Planes> frames = ReadAll(decoder);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].y, (Bytes{0x10, 0x50, 0x90, 0xd0}));
    EXPECT_TRUE(frames[0].u.empty());
}

TEST(MovieDecoder, ReadsTheCallersOwnInputAndOpensNothingElseThroughIt) {
    TestFolder folder;
    WriteTestMovie(folder.File("movie.mkv"), "ffv1", FullRangeBt601(MakeTestVideo(6, 4, 3)));
    MovieDecoder from_file(folder.File("movie.mkv"));
    MemoryInput input(test::ReadBytes(folder / "movie.mkv"));
    MovieDecoder from_memory(input.context(), "the movie in memory");
    EXPECT_EQ(from_memory.width(), 6);
    EXPECT_EQ(from_memory.height(), 4);
    const std::vector<Planes> expected = ReadAll(from_file);
    const std::vector<Planes> frames = ReadAll(from_memory);
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        EXPECT_EQ(frames[k].y, expected[k].y);
        EXPECT_EQ(frames[k].u, expected[k].u);
        EXPECT_EQ(frames[k].v, expected[k].v);
    }

    // A list of files names a movie: no protocol is open to it, so the list fails where a list on
    // disk would go on to look for the file.
    const std::string list = "ffconcat version 1.0\nfile 'movie.mkv'\n";
    MemoryInput concatenation(Bytes(list.begin(), list.end()));
    EXPECT_EQ(FailureOf([&] { MovieDecoder decoder(concatenation.context(), "the list"); }),
              "Could not open the list: Invalid argument");

    // Frames larger than the limit are refused before they are decoded.
    MemoryInput large(test::ReadBytes(folder / "movie.mkv"));
    const std::string failure =
        FailureOf([&] { MovieDecoder decoder(large.context(), "the large movie", {.most_pixels = 23}); });
    EXPECT_TRUE(failure.starts_with("the large movie: could not open its decoder") ||
                failure.starts_with("the large movie: frame 0 could not be decoded"))
        << failure;
}

// A plane of width x height as a player shows it when the display matrix turns the picture
// `clockwise` degrees and then mirrors it left to right: the sample at column x and row y of the
// upright plane, looked up in the stored one.
Bytes Upright(const Bytes& plane, int width, int height, int clockwise, bool mirrored) {
    const bool quarter = clockwise == 90 || clockwise == 270;
    const int upright_width = quarter ? height : width;
    const int upright_height = quarter ? width : height;
    Bytes upright;
    for (int y = 0; y < upright_height; ++y) {
        for (int x = 0; x < upright_width; ++x) {
            const int turned_x = mirrored ? upright_width - 1 - x : x;
            int stored_x = turned_x;
            int stored_y = y;
            if (clockwise == 90) {
                stored_x = y;
                stored_y = height - 1 - turned_x;
            } else if (clockwise == 180) {
                stored_x = width - 1 - turned_x;
                stored_y = height - 1 - y;
            } else if (clockwise == 270) {
                stored_x = width - 1 - y;
                stored_y = turned_x;
            }
            upright.push_back(plane.at(static_cast<std::size_t>(stored_y * width + stored_x)));
        }
    }
    return upright;
}

// A phone's clip is stored on its side with a display matrix that says how to turn it: the frames
// come out turned upright, each plane turned as a plane of its own size (the chroma of odd sizes
// too), and keep_rotation keeps them as stored. A size asked for is the upright one.
TEST(MovieDecoder, DisplayMatrixTurnsTheFramesUpright) {
    const struct {
        const char* name;
        int width;
        int height;
        std::string pixel_format;
        int rotation;
        bool mirrored;
        int scaled_width = 0;  // asked of the upright picture
        int scaled_height = 0;
    } cases[] = {
        {"90", 10, 6, "yuv420p", 90, false},
        {"180", 10, 6, "yuv420p", 180, false},
        {"270", 10, 6, "yuv420p", 270, false},
        {"270 odd", 7, 5, "yuv420p", 270, false},
        {"mirror", 10, 6, "yuv420p", 0, true},
        {"90 mirrored", 7, 5, "yuv420p", 90, true},
        {"180 mirrored", 10, 6, "yuv420p", 180, true},
        {"90 grey", 5, 4, "gray", 90, false},
        {"90 scaled", 10, 6, "yuv420p", 90, false, 4, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::string name = folder.File("phone.mov");
        TestVideo video = MakeTestVideo(c.width, c.height, 3, c.pixel_format);
        video.rotation = c.rotation;
        video.mirrored = c.mirrored;
        WriteTestMovie(name, "ffv1", video);
        const bool quarter = c.rotation == 90 || c.rotation == 270;
        const int stored_width = quarter && c.scaled_height > 0 ? c.scaled_height : c.scaled_width;
        const int stored_height = quarter && c.scaled_width > 0 ? c.scaled_width : c.scaled_height;

        // The samples as stored: mov keeps no range tag for FFV1.
        MovieDecoder kept(name,
                          {.width = stored_width, .height = stored_height, .keep_range = true, .keep_rotation = true});
        EXPECT_EQ(kept.rotation(), 0);
        EXPECT_FALSE(kept.mirrored());
        EXPECT_EQ(kept.rotation_line(), "");
        MovieDecoder turned(name, {.width = c.scaled_width, .height = c.scaled_height, .keep_range = true});
        EXPECT_EQ(turned.rotation(), c.rotation);
        EXPECT_EQ(turned.mirrored(), c.mirrored);
        EXPECT_EQ(turned.width(), quarter ? kept.height() : kept.width());
        EXPECT_EQ(turned.height(), quarter ? kept.width() : kept.height());
        EXPECT_EQ(turned.source_width(), quarter ? c.height : c.width);
        if (c.scaled_width > 0) {
            EXPECT_EQ(turned.width(), c.scaled_width);
            EXPECT_EQ(turned.height(), c.scaled_height);
        }

        const std::vector<Planes> stored = ReadAll(kept);
        const std::vector<Planes> upright = ReadAll(turned);
        ASSERT_EQ(stored.size(), 3u);
        ASSERT_EQ(upright.size(), stored.size());
        const int w = kept.width();
        const int h = kept.height();
        if (c.scaled_width == 0) {
            EXPECT_EQ(stored[1].y, video.frames[1][0]);  // as stored
        }
        for (std::size_t f = 0; f < stored.size(); ++f) {
            EXPECT_EQ(upright[f].y, Upright(stored[f].y, w, h, c.rotation, c.mirrored)) << "frame " << f;
            if (kept.grey()) continue;
            EXPECT_EQ(upright[f].u, Upright(stored[f].u, w / 2, h / 2, c.rotation, c.mirrored)) << "frame " << f;
            EXPECT_EQ(upright[f].v, Upright(stored[f].v, w / 2, h / 2, c.rotation, c.mirrored)) << "frame " << f;
        }
    }
}

// The pixels' shape and the picture's turn with a quarter turn.
TEST(MovieDecoder, QuarterTurnTurnsTheAspects) {
    TestFolder folder;
    TestVideo video = MakeTestVideo(10, 6, 1);
    video.aspect_num = 4;
    video.aspect_den = 3;
    video.rotation = 270;
    WriteTestMovie(folder.File("phone.mov"), "ffv1", video);
    const MovieDecoder decoder(folder.File("phone.mov"));
    EXPECT_EQ(decoder.sample_aspect().numerator, 3);
    EXPECT_EQ(decoder.sample_aspect().denominator, 4);
    EXPECT_EQ(decoder.display_aspect().numerator, 9);  // 6 x 3 : 10 x 4
    EXPECT_EQ(decoder.display_aspect().denominator, 20);
}

}  // namespace
}  // namespace lumora
