// Writes small movies through MovieEncoder and reads them back with FFmpeg's decoders.

#include "media/movie_encoder.h"

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "media/movie_decoder.h"
#include "tests/support/failure_of.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_movie_reader.h"

namespace lumora {
namespace {

using test::FailureOf;
using test::OtherFiles;
using test::Psnr;
using test::ReadBytes;
using test::ReadTestMovie;
using test::TestFolder;
using test::TestMovie;
using Frame = std::vector<std::uint8_t>;

// Frames in the LUV layout: smooth shapes that drift, with some texture, different in every plane.
std::vector<Frame> MakeFrames(int width, int height, bool grey, int count) {
    std::vector<Frame> frames;
    for (int f = 0; f < count; ++f) {
        Frame frame;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) frame.push_back(static_cast<std::uint8_t>(40 + 2 * x + 3 * y + 5 * f + (x * y) % 7));
        }
        for (int p = 1; p <= (grey ? 0 : 2); ++p) {
            for (int y = 0; y < height / 2; ++y) {
                for (int x = 0; x < width / 2; ++x) {
                    frame.push_back(static_cast<std::uint8_t>(p == 1 ? 100 + x - y + f : 160 - x + 2 * y - f));
                }
            }
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

void Encode(const std::string& file, int width, int height, bool grey, const std::vector<Frame>& frames,
            const EncoderSettings& settings) {
    MovieEncoder encoder(file, width, height, grey, settings);
    const std::size_t y_size = static_cast<std::size_t>(width) * height;
    const std::size_t c_size = grey ? 0 : static_cast<std::size_t>(width / 2) * (height / 2);
    for (const Frame& frame : frames) {
        encoder.WriteFrame(frame.data(), frame.data() + y_size, frame.data() + y_size + c_size);
    }
    encoder.Finish();
    EXPECT_EQ(encoder.frames_written(), static_cast<std::int64_t>(frames.size()));
}

EncoderSettings Lossless() {
    EncoderSettings settings;
    settings.lossless = true;
    return settings;
}

EncoderSettings X264(const std::string& preset, int threads, bool lossless = false) {
    EncoderSettings settings;
    settings.preset = preset;
    settings.threads = threads;
    settings.lossless = lossless;
    return settings;
}

struct RoundTrip {
    const char* name;
    std::string file;
    int width;
    int height;
    bool grey;
    EncoderSettings settings;
    std::string codec;
    std::string description;
    double least_psnr;  // 100: every byte as it was
};

void PrintTo(const RoundTrip& c, std::ostream* out) { *out << c.name; }

class MovieEncoderRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// What Lumora's decoder makes of a movie: its frames in the display's colours, in the LUV layout.
std::vector<Frame> DecodeAsShown(const std::string& file) {
    MovieDecoder decoder(file);
    const std::size_t y_size = static_cast<std::size_t>(decoder.width()) * decoder.height();
    const std::size_t c_size = decoder.grey() ? 0 : static_cast<std::size_t>(decoder.width() / 2) * (decoder.height() / 2);
    std::vector<Frame> frames;
    Frame frame(y_size + 2 * c_size);
    while (decoder.ReadFrame(frame.data(), frame.data() + y_size, frame.data() + y_size + c_size)) frames.push_back(frame);
    return frames;
}

// Lossless paths give back every byte of every plane, odd sizes included (their extra chroma column
// and row are the encoder's to fill); lossy H.264, limited range as video is, comes back to the
// display's colours within a stated PSNR.
TEST_P(MovieEncoderRoundTrip, DecodesToThePlanesItWasGiven) {
    const RoundTrip& c = GetParam();
    TestFolder folder;
    const std::vector<Frame> frames = MakeFrames(c.width, c.height, c.grey, 5);
    {
        MovieEncoder encoder(folder.File(c.file), c.width, c.height, c.grey, c.settings);
        EXPECT_EQ(encoder.codec_description(), c.description);
    }
    Encode(folder.File(c.file), c.width, c.height, c.grey, frames, c.settings);
    EXPECT_EQ(OtherFiles(folder, {c.file}), std::vector<std::string>{});

    const TestMovie movie = ReadTestMovie(folder.File(c.file));
    EXPECT_EQ(movie.codec, c.codec);
    EXPECT_EQ(movie.width, c.width);
    EXPECT_EQ(movie.height, c.height);
    const std::vector<Frame> shown = c.least_psnr >= 100 ? movie.frames : DecodeAsShown(folder.File(c.file));
    ASSERT_EQ(shown.size(), frames.size());
    for (std::size_t f = 0; f < frames.size(); ++f) {
        Frame decoded = shown[f];
        // A grey movie may come back as 4:2:0 with neutral chroma; its Y plane is what counts.
        if (c.grey) decoded.resize(static_cast<std::size_t>(c.width) * c.height);
        if (c.least_psnr >= 100) {
            EXPECT_EQ(decoded, frames[f]) << "frame " << f;
        } else {
            EXPECT_GE(Psnr(frames[f], decoded), c.least_psnr) << "frame " << f;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Media, MovieEncoderRoundTrip,
    ::testing::Values(
        RoundTrip{"Mp4LosslessIsH264Qp0", "a.mp4", 16, 12, false, Lossless(), "h264", "H.264 (libx264, lossless: qp 0)", 100},
        RoundTrip{"MovLosslessGreyAtOddSizes", "a.mov", 9, 5, true, Lossless(), "h264", "H.264 (libx264, lossless: qp 0)", 100},
        RoundTrip{"MkvLosslessIsFfv1AtOddSizes", "a.mkv", 7, 5, false, Lossless(), "ffv1", "FFV1 (lossless)", 100},
        RoundTrip{"MkvLosslessGrey", "a.mkv", 9, 4, true, Lossless(), "ffv1", "FFV1 (lossless)", 100},
        RoundTrip{"Mp4H264AtTheDefaultQuality", "a.mp4", 64, 48, false, EncoderSettings(), "h264", "H.264 (libx264, crf 18)", 38},
        RoundTrip{"MkvH264Grey", "a.mkv", 64, 48, true, EncoderSettings(), "h264", "H.264 (libx264, crf 18)", 38},
        RoundTrip{"Mp4UltrafastInThreeThreads", "a.mp4", 64, 48, false, X264("ultrafast", 3), "h264", "H.264 (libx264, crf 18, preset ultrafast, 3 threads)", 38},
        RoundTrip{"MovLosslessAtPlacebo", "a.mov", 16, 12, false, X264("placebo", 0, true), "h264", "H.264 (libx264, lossless: qp 0, preset placebo)", 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MovieEncoder, WritesTheFrameRateAndTheDisplayAspect) {
    struct Case {
        std::string file;
        std::string rate;  // as written
        Ratio rate_given;
        Ratio aspect;
        int sample_aspect[2];  // for 64 x 48
    } const cases[] = {
        {"ntsc.mp4", "30000/1001", {30000, 1001}, {16, 9}, {4, 3}},
        {"pal.mkv", "25/1", {25, 1}, {2, 1}, {3, 2}},
        {"square.mov", "24/1", {24, 1}, {4, 3}, {1, 1}},
    };
    TestFolder folder;
    for (const Case& c : cases) {
        EncoderSettings settings;
        settings.rate = c.rate_given;
        settings.aspect = c.aspect;
        Encode(folder.File(c.file), 64, 48, false, MakeFrames(64, 48, false, 3), settings);
        const TestMovie movie = ReadTestMovie(folder.File(c.file));
        EXPECT_EQ(std::to_string(movie.rate_numerator) + "/" + std::to_string(movie.rate_denominator), c.rate) << c.file;
        EXPECT_EQ(movie.aspect_numerator, c.sample_aspect[0]) << c.file;
        EXPECT_EQ(movie.aspect_denominator, c.sample_aspect[1]) << c.file;
    }
}

// x264 chooses its thread count from the processor cores it may run on, and the bytes follow the
// count: a count given makes the same file however many cores there are. The preset is applied: the
// fastest one leaves out the arithmetic coding and writes a larger file.
TEST(MovieEncoder, GivenThreadsMakeTheSameBytesOnAnyNumberOfCores) {
    TestFolder folder;
    const std::vector<Frame> frames = MakeFrames(128, 96, false, 24);
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    // Encodes on one core or on all of them; x264's threads start from this thread and inherit its set.
    const auto encode = [&](const std::string& name, const EncoderSettings& settings, bool one_core) {
        ASSERT_EQ(sched_setaffinity(0, sizeof(cpu_set_t), one_core ? &one : &all), 0);
        Encode(folder.File(name), 128, 96, false, frames, settings);
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    };
    encode("given-all.mp4", X264("", 3), false);
    encode("given-one.mp4", X264("", 3), true);
    EXPECT_EQ(ReadBytes(folder.File("given-all.mp4")), ReadBytes(folder.File("given-one.mp4")));
    if (CPU_COUNT(&all) > 1) {
        encode("chosen-all.mp4", {}, false);
        encode("chosen-one.mp4", {}, true);
        EXPECT_NE(ReadBytes(folder.File("chosen-all.mp4")), ReadBytes(folder.File("chosen-one.mp4")))
            << "x264 chose the same threads on one core as on " << CPU_COUNT(&all);
    }
    encode("ultrafast.mp4", X264("ultrafast", 3), false);
    EXPECT_GT(std::filesystem::file_size(folder.File("ultrafast.mp4")),
              std::filesystem::file_size(folder.File("given-all.mp4")));
}

// Each failure names the file and says why, with FFmpeg's text where FFmpeg failed; none leaves a
// file behind.
TEST(MovieEncoder, RefusesWithTheFileAndTheReason) {
    TestFolder folder;
    EncoderSettings with_crf;
    with_crf.crf = 23;
    struct Case {
        std::string file;
        int width;
        EncoderSettings settings;
        std::vector<std::string> says;
    } const cases[] = {
        {"movie.abc", 16, {}, {"Could not write " + folder.File("movie.abc") + ": FFmpeg writes no container format with the extension .abc (Invalid argument)"}},
        {"no/such/folder/movie.mp4", 16, {}, {"Could not create a file beside " + folder.File("no/such/folder/movie.mp4"), "No such file or directory"}},
        {"odd.mp4", 15, {}, {"Could not write " + folder.File("odd.mp4"), "even width and height", "15 x 12"}},
        {"movie.webm", 16, Lossless(), {"Could not write " + folder.File("movie.webm") + " losslessly", "neither FFV1 nor H.264"}},
        {"frame%03d.png", 16, {}, {"Could not write " + folder.File("frame%03d.png"), "image2", "files of its own"}},
        {"movie.y4m", 16, with_crf, {"Could not write " + folder.File("movie.y4m"), "constant rate factor", "raw frames"}},
        {"movie.mkv", 16, X264("fast", 0, true), {"Could not write " + folder.File("movie.mkv") + ": a preset sets H.264's speed, and this matroska movie gets FFV1 (lossless)"}},
        {"movie.y4m", 16, X264("", 2), {"Could not write " + folder.File("movie.y4m") + ": a thread count sets H.264's encoder threads", "raw frames"}},
    };
    for (const Case& c : cases) {
        const std::string failure = FailureOf([&] { MovieEncoder(folder.File(c.file), c.width, 12, false, c.settings); });
        for (const std::string& text : c.says) EXPECT_NE(failure.find(text), std::string::npos) << text << "\n" << failure;
        EXPECT_EQ(OtherFiles(folder, {}), std::vector<std::string>{}) << c.file;
    }
}

// A movie that is not finished, however it ends, leaves neither its final name nor a temporary one.
TEST(MovieEncoder, LeavesNothingUnlessFinished) {
    TestFolder folder;
    const std::vector<Frame> frames = MakeFrames(16, 12, false, 2);
    {
        MovieEncoder encoder(folder.File("a.mp4"), 16, 12, false, {});
        encoder.WriteFrame(frames[0].data(), frames[0].data() + 192, frames[0].data() + 240);
        // Under way without a name, or under a temporary one, but not under its own.
        EXPECT_FALSE(std::filesystem::exists(folder.File("a.mp4")));
    }
    EXPECT_EQ(OtherFiles(folder, {}), std::vector<std::string>{});
    MovieEncoder empty(folder.File("b.mkv"), 16, 12, false, {});
    EXPECT_EQ(FailureOf([&] { empty.Finish(); }), "Could not write " + folder.File("b.mkv") + ": a movie needs at least one frame");
}

// A write that fails half-way (here: a file size limit, as a full disk would) is reported with
// FFmpeg's text, and the half-written file goes.
TEST(MovieEncoder, WriteFailureIsReportedAndCleanedUp) {
    TestFolder folder;
    const std::vector<Frame> frames = MakeFrames(64, 48, false, 1);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 20000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string failure = FailureOf([&] {
        MovieEncoder encoder(folder.File("big.mkv"), 64, 48, false, Lossless());
        for (int i = 0; i < 200; ++i) {
            encoder.WriteFrame(frames[0].data(), frames[0].data() + 64 * 48, frames[0].data() + 64 * 48 + 32 * 24);
        }
        encoder.Finish();
    });
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    EXPECT_NE(failure.find("Could not write " + folder.File("big.mkv") + ": File too large"), std::string::npos) << failure;
    EXPECT_EQ(OtherFiles(folder, {}), std::vector<std::string>{});
}

}  // namespace
}  // namespace lumora
