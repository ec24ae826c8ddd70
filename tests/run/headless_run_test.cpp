// Whole runs of the lumora program without a screen: the frames it writes are compared byte for
// byte with what lumora-foveate makes of the same parameter file and gaze, turned into screen
// colours; its fixation log, console lines and failures are checked as a user sees them.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/run/run_support.h"
#include "tests/support/test_movie_writer.h"

namespace lumora {
namespace {

using namespace test;

constexpr const char* kBanner = "Lumora, Version 1.7\n\n";

struct Gaze {
    int x;
    int y;
};

// What lumora-foveate reports of one frame it produced.
struct ProducedFrame {
    int movie_frame;
    int x;
    int y;
};

std::vector<ProducedFrame> ProducedFrames(const std::string& output) {
    std::vector<ProducedFrame> frames;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos) end = output.size();
        const std::string line = output.substr(start, end - start);
        ProducedFrame frame{};
        long long k = 0;
        long long n = 0;
        char tail = 0;
        if (std::sscanf(line.c_str(), "Frame %lld of %lld: movie frame %d, fixation %d, %d%c", &k, &n,
                        &frame.movie_frame, &frame.x, &frame.y, &tail) == 5) {
            frames.push_back(frame);
        }
        start = end + 1;
    }
    return frames;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

std::string FrameName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%04d.bmp", index);
    return name;
}

class RunTest : public ::testing::Test {
protected:
    void MakeMovie(const std::string& size, int frames, bool grey, const std::string& name = "movie.luv") {
        std::vector<std::string> arguments = {LUMORA_LUVTOOL, "synth", name, "--size", size, "--frames",
                                              std::to_string(frames)};
        if (grey) arguments.push_back("--grey");
        const Outcome made = RunProgram(folder_, arguments);
        ASSERT_EQ(made.status, 0) << made.err;
    }

    void MakeMap(const std::vector<std::string>& options, const std::string& name = "map.bmp") {
        std::vector<std::string> arguments = {LUMORA_MAPGEN, name};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const Outcome made = RunProgram(folder_, arguments);
        ASSERT_EQ(made.status, 0) << made.err;
    }

    void WriteGaze(const std::vector<Gaze>& gaze) {
        std::string text;
        for (const Gaze& g : gaze) text += std::to_string(g.x) + " " + std::to_string(g.y) + " 4\n";
        WriteFile(folder_ / "gaze.txt", text);
    }

    // A parameter file naming the movie, the map and the gaze file, with `more` lines after them.
    void WriteParameters(const std::string& more, const std::string& name = "run.lmr") {
        WriteFile(folder_ / name,
                  "input_filename movie.luv\nresmap_filename map.bmp\nfixation_src file\n"
                  "fixation_src_filename gaze.txt\n" +
                      more);
    }

    // A parameter file whose gaze comes from a TCP client on `port`, logging every frame's fixation
    // and writing every frame.
    void WriteNetworkParameters(int port) {
        WriteFile(folder_ / "run.lmr", "input_filename movie.luv\nresmap_filename map.bmp\nfixation_src network\n"
                                       "fixation_src_network_port " +
                                           std::to_string(port) +
                                           "\nfixation_log_filename fixations.txt\n"
                                           "decoded_output_filename frame%04d.bmp\n");
    }

    Outcome Lumora(const std::string& parameter_file = "run.lmr") {
        return RunProgram(folder_, {LUMORA_PROGRAM, parameter_file}, Headless());
    }

    Outcome Foveate(const std::string& parameter_file = "run.lmr") {
        return RunProgram(folder_, {LUMORA_FOVEATE, parameter_file, "expected.luv"});
    }

    std::string Path(const std::string& name) const { return (folder_ / name).string(); }

    // The bitmaps in the folder other than the map: the decoded frames.
    std::vector<std::string> FrameFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            const std::string name = entry.path().filename().string();
            if (name != "map.bmp" && EndsWith(name, ".bmp")) names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // How many files of the folder have names that start with `prefix`.
    int FilesNamedLike(const std::string& prefix) const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
            if (entry.path().filename().string().rfind(prefix, 0) == 0) ++count;
        }
        return count;
    }

    TestFolder folder_;
};

// --- Whole runs compared with the offline renderer -----------------------------------------------

struct PlaybackCase {
    const char* name;
    std::string size;
    int frames;
    bool grey;
    std::string parameters;
    std::vector<Gaze> gaze;
    std::vector<int> shown;  // the movie frame of every frame produced, in order
    int screen_bits;         // the screen's depth: 32, 24 or 8
};

void PrintTo(const PlaybackCase& c, std::ostream* os) { *os << c.name; }

class PlaybackTest : public RunTest, public ::testing::WithParamInterface<PlaybackCase> {};

TEST_P(PlaybackTest, DecodedFramesLogAndBitsMatchTheOfflineRenderer) {
    const PlaybackCase& c = GetParam();
    MakeMovie(c.size, c.frames, c.grey);
    MakeMap({"--size", "128x96", "--kind", "normal", "--degrees", "16"});
    WriteGaze(c.gaze);
    WriteParameters("pyramid_levels 4\nregion_width 8\nregion_height 8\n"
                    "fixation_log_filename fixations.txt\ndecoded_output_filename frame%04d.bmp\n" +
                    c.parameters);

    const Outcome offline = Foveate();
    ASSERT_EQ(offline.status, 0) << offline.err;
    const std::vector<ProducedFrame> produced = ProducedFrames(offline.out);
    ASSERT_EQ(produced.size(), c.shown.size()) << offline.out;
    const Movie expected = ReadMovie(folder_ / "expected.luv");
    ASSERT_EQ(expected.frames.size(), c.shown.size());
    // The map degrades the picture, so a frame foveated elsewhere or not at all would differ.
    const Movie original = ReadMovie(folder_ / "movie.luv");
    bool degraded = false;
    for (std::size_t k = 0; k < c.shown.size(); ++k) {
        degraded = degraded || expected.frames[k] != original.frames.at(static_cast<std::size_t>(c.shown[k]));
    }
    EXPECT_TRUE(degraded);

    const Outcome run = Lumora();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err, "");
    // A run not asked for its timing ends with the bits/pixel line, as the offline renderer does.
    const std::string& console = run.out;
    EXPECT_EQ(LastLine(console), LastLine(offline.out)) << "the bits/pixel line";
    EXPECT_NE(LastLine(console).find(" bits/pixel\n"), std::string::npos) << run.out;

    // One "Writing" line per frame produced, in the order the frames were shown; one log record
    // each, with the gaze file played line by line and from the top again when it runs out.
    // Gazes off the movie are counted in one warning just before the bits/pixel line.
    std::string writing;
    std::string records;
    int width = 0;
    int height = 0;
    ASSERT_EQ(std::sscanf(c.size.c_str(), "%dx%d", &width, &height), 2);
    std::size_t off_movie = 0;
    for (std::size_t k = 0; k < c.shown.size(); ++k) {
        writing += "Writing " + Path(FrameName(c.shown[k])) + "\n";
        const Gaze& g = c.gaze[k % c.gaze.size()];
        if (g.x < 0 || g.y < 0 || g.x >= width || g.y >= height) ++off_movie;
        records += FixationRecord(g.x, g.y);
        EXPECT_EQ(produced[k].movie_frame, c.shown[k]) << k;
        EXPECT_EQ(produced[k].x, g.x) << k;
        EXPECT_EQ(produced[k].y, g.y) << k;
    }
    const std::string warning =
        off_movie == 0 ? std::string()
                       : "Warning: the gaze was outside the " + std::to_string(width) + " x " + std::to_string(height) +
                             " movie in " + std::to_string(off_movie) + " of " + std::to_string(c.shown.size()) +
                             " frames.\n";
    EXPECT_NE(console.find(writing + warning + LastLine(console)), std::string::npos) << run.out;
    EXPECT_EQ(ReadFile(folder_ / "fixations.txt"), records);

    // Each movie frame's file holds the last frame produced of it: later passes overwrite.
    std::vector<std::string> names;
    for (int f = 0; f < c.frames; ++f) {
        const std::string name = FrameName(f);
        names.push_back(name);
        std::size_t last = 0;
        for (std::size_t k = 0; k < c.shown.size(); ++k) {
            if (c.shown[k] == f) last = k;
        }
        const Bytes file = ReadBytes(folder_ / name);
        const Bytes want = c.screen_bits == 8 ? GreyBitmapFile(expected, last)
                                              : ColourBitmapFile(Convert(expected, last));
        EXPECT_EQ(file.size(), want.size()) << name;
        EXPECT_TRUE(file == want) << name << " differs from frame " << last << " of the offline renderer";
    }
    EXPECT_EQ(FrameFiles(), names);

    // The run again with its timing record, replayed offline: one output frame per row, each equal to
    // what the run showed.
    const Outcome recorded =
        RunProgram(folder_, {LUMORA_PROGRAM, "--timing-log", "timing.csv", "run.lmr"}, Headless());
    ASSERT_EQ(recorded.status, 0) << recorded.out << recorded.err;
    const Outcome replay = RunProgram(folder_, {LUMORA_FOVEATE, "--replay", "timing.csv", "run.lmr", "replay.luv"});
    ASSERT_EQ(replay.status, 0) << replay.err;
    const Movie replayed = ReadMovie(folder_ / "replay.luv");
    ASSERT_EQ(replayed.frames.size(), c.shown.size());
    EXPECT_EQ(LastLine(replay.out), LastLine(offline.out)) << "the bits/pixel line";
    for (std::size_t k = 0; k < c.shown.size(); ++k) {
        bool last_of_its_frame = true;
        for (std::size_t later = k + 1; later < c.shown.size(); ++later) {
            last_of_its_frame = last_of_its_frame && c.shown[later] != c.shown[k];
        }
        if (!last_of_its_frame) continue;
        const std::string name = FrameName(c.shown[k]);
        const Bytes want = c.screen_bits == 8 ? GreyBitmapFile(replayed, k) : ColourBitmapFile(Convert(replayed, k));
        EXPECT_TRUE(ReadBytes(folder_ / name) == want) << name << " differs from frame " << k << " of the replay";
    }
}

const std::vector<Gaze> kThreeGazes = {{10, 20}, {40, 30}, {-5, 60}};
const std::vector<Gaze> kFourGazes = {{32, 24}, {0, 0}, {63, 47}, {200, -90}};

INSTANTIATE_TEST_SUITE_P(
    Runs, PlaybackTest,
    ::testing::Values(
        PlaybackCase{"ColourOnePass", "64x48", 3, false, "loops 1\n", kThreeGazes, {0, 1, 2}, 32},
        PlaybackCase{"GreyOnePass", "64x48", 3, true, "loops 1\n", kThreeGazes, {0, 1, 2}, 32},
        PlaybackCase{"ColourTwoPassesGazeOutOfStep", "64x48", 3, false, "loops 2\n", kFourGazes,
                     {0, 1, 2, 0, 1, 2}, 32},
        PlaybackCase{"GreyReverse", "64x48", 3, true, "loops 1\nreverse 1\n", kFourGazes, {0, 1, 2, 2, 1, 0}, 32},
        PlaybackCase{"ColourReverseTwoPassesWithFullVisionLoss", "64x48", 3, false,
                     "loops 2\nreverse 1\nfull_vision_loss 1\nfull_vision_loss_average_frames 4\n", kFourGazes,
                     {0, 1, 2, 2, 1, 0, 0, 1, 2, 2, 1, 0}, 32},
        PlaybackCase{"GreyFullVisionLossWithoutAveraging", "64x48", 3, true,
                     "loops 1\nfull_vision_loss 1\nfull_vision_loss_average_frames 0\n", kThreeGazes, {0, 1, 2}, 32},
        PlaybackCase{"OneFrameMovieFollowsTheGaze", "32x24", 1, false, "loops 3\n", kThreeGazes, {0, 0, 0}, 32},
        PlaybackCase{"OneFrameMovieWithFullVisionLoss", "32x24", 1, false,
                     "loops 4\nfull_vision_loss 1\nfull_vision_loss_average_frames 3\n", kFourGazes, {0, 0, 0, 0}, 32},
        PlaybackCase{"ColourRowsPaddedInTheBitmap", "30x22", 2, false, "loops 1\n", kThreeGazes, {0, 1}, 32},
        PlaybackCase{"ColourOnTwentyFourBitScreen", "64x48", 2, false, "loops 1\nvideo_bpp 24\n", kThreeGazes,
                     {0, 1}, 24},
        PlaybackCase{"ColourOnEightBitScreenShowsLuminance", "64x48", 2, false, "loops 1\nvideo_bpp 8\n",
                     kThreeGazes, {0, 1}, 8}),
    [](const ::testing::TestParamInfo<PlaybackCase>& info) { return std::string(info.param.name); });

// A movie of another format plays exactly as the same movie imported into a LUV file first: the
// same console lines but for the file's name, the same frames on the screen.
TEST_F(RunTest, Mp4MoviePlaysAsTheSameMovieImportedFirst) {
    WriteTestMovie(Path("clip.mp4"), "libx264", MakeTestVideo(32, 24, 4));
    const Outcome imported = RunProgram(folder_, {LUMORA_LUVTOOL, "import", "clip.mp4", "movie.luv"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    MakeMap({"--size", "64x48", "--kind", "normal", "--degrees", "10"});
    WriteGaze({{10, 12}, {20, 5}, {3, 3}});

    WriteParameters("loops 1\ndecoded_output_filename frame%d.bmp\n", "luv.lmr");
    const Outcome luv = Lumora("luv.lmr");
    ASSERT_EQ(luv.status, 0) << luv.out << luv.err;
    for (int frame = 0; frame < 4; ++frame) {
        const std::string number = std::to_string(frame) + ".bmp";
        std::filesystem::rename(folder_ / ("frame" + number), folder_ / ("luv" + number));
    }
    WriteParameters("loops 1\ndecoded_output_filename frame%d.bmp\ninput_filename clip.mp4\n", "mp4.lmr");
    const Outcome mp4 = Lumora("mp4.lmr");
    ASSERT_EQ(mp4.status, 0) << mp4.out << mp4.err;

    EXPECT_NE(mp4.out.find("clip.mp4\" header...\n32 X 24, 12 bpp, 4 frames\nLoading frames into memory...\n"),
              std::string::npos)
        << mp4.out;
    // The same lines but for the timing summary, whose figures change from run to run.
    EXPECT_EQ(WithoutTimingSummary(mp4.out.substr(mp4.out.find(" header...\n"))),
              WithoutTimingSummary(luv.out.substr(luv.out.find(" header...\n"))));
    for (int frame = 0; frame < 4; ++frame) {
        const std::string number = std::to_string(frame) + ".bmp";
        EXPECT_EQ(ReadBytes(folder_ / ("frame" + number)), ReadBytes(folder_ / ("luv" + number))) << frame;
    }
}

// A movie large enough for each frame's levels and conversion to be cut into bands: lumora on one
// thread and on three shows the frames the offline renderer makes on one thread, converted by the
// colour equations, and reports the same bits per pixel.
TEST_F(RunTest, ThreadCountChangesNoByteOfTheFramesOrTheBits) {
    MakeMovie("640x480", 3, false);
    MakeMap({"--size", "1280x960", "--kind", "normal", "--degrees", "80"});
    WriteGaze({{320, 240}, {100, 400}, {600, 30}});
    WriteParameters("loops 1\nfull_vision_loss 1\nfull_vision_loss_average_frames 2\n"
                    "decoded_output_filename frame%04d.bmp\n");
    const Outcome offline = RunProgram(folder_, {LUMORA_FOVEATE, "--threads", "1", "run.lmr", "expected.luv"});
    ASSERT_EQ(offline.status, 0) << offline.err;
    const Movie expected = ReadMovie(folder_ / "expected.luv");
    ASSERT_EQ(expected.frames.size(), 3u);
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        const Outcome run = RunProgram(folder_, {LUMORA_PROGRAM, "--threads", threads, "run.lmr"}, Headless());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(LastLine(WithoutTimingSummary(run.out)), LastLine(offline.out)) << "the bits/pixel line";
        for (std::size_t f = 0; f < 3; ++f) {
            const std::string name = FrameName(static_cast<int>(f));
            EXPECT_TRUE(ReadBytes(folder_ / name) == ColourBitmapFile(Convert(expected, f))) << name;
            std::filesystem::remove(folder_ / name);
        }
    }
}

// --- Runs that show no frame or stop ----------------------------------------------------------------

TEST_F(RunTest, NoLoopsShowsNoFrameAndReportsTheViewingDistance) {
    MakeMovie("64x48", 2, false);
    MakeMap({"--size", "512x64", "--kind", "full"});
    WriteGaze({{1, 2}});
    WriteParameters("loops 0\nvideo_width 640\nscreen_width_cm 40\nresmap_degrees 80\n"
                    "fixation_log_filename fixations.txt\ndecoded_output_filename frame%04d.bmp\n");
    const Outcome run = Lumora();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("512 X 64, 8 bpp\nViewing distance for this 80.00 degree resolution map is 19.07 cm.\n"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Writing"), std::string::npos) << run.out;
    EXPECT_TRUE(EndsWith(run.out, "Setting video mode to 640 x 480 x 32 bpp...\n0.0000 bits/pixel\n")) << run.out;
    EXPECT_TRUE(FrameFiles().empty());
    EXPECT_TRUE(std::filesystem::exists(folder_ / "fixations.txt"));
    EXPECT_EQ(ReadFile(folder_ / "fixations.txt"), "");
}

TEST_F(RunTest, MovieWiderThanTheScreenIsSqueezedIntoIt) {
    // A 128 x 48 movie on a 100 x 80 screen: the rectangle becomes (0, 16) to (100, 64). The plug-in
    // looks at screen point (25, 60), which is movie point (25 x 128 / 100, 60 - 16) = (32, 44);
    // shown at its own size the movie would have put that point at movie column 39.
    MakeMovie("128x48", 2, false);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteParameters("loops 1\nvideo_width 100\nvideo_height 80\nfixation_src dll\n"
                    "fixation_src_dll_filename " LUMORA_FIXED_GAZE_PLUGIN "\nfixation_log_filename fixations.txt\n");
    const Outcome run = Lumora();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(ReadFile(folder_ / "fixations.txt"), FixationRecord(32, 44) + FixationRecord(32, 44));
}

// Set-ups that run but mislead: each warns once, on the console and in the log, and the run goes
// on. lumora-foveate shows no video rectangle, so only the map and gaze warnings apply to it.
TEST_F(RunTest, MisleadingSetUpsWarnOnceAndTheRunGoesOn) {
    struct Case {
        const char* name;
        std::string map_size;
        std::vector<Gaze> gaze;
        std::string parameters;
        std::string warning;
        bool offline_too;
    };
    const Case cases[] = {
        // The map's middle pixel (50) on gaze x covers columns x - 50 to x + 49: all 64 for x 14 to 50.
        {"MapNarrowerThanTwiceTheMovie", "100x96", {{20, 20}}, "",
         "Warning: the 100 x 96 resolution map is smaller than twice the 64 x 48 movie; it covers the whole movie "
         "only for gaze x 14 to 50 (movie pixels). At other gaze positions part of the movie lies beyond the map.\n",
         true},
        {"MapSmallerInBothDirections", "60x40", {{20, 20}}, "",
         "Warning: the 60 x 40 resolution map is smaller than twice the 64 x 48 movie; it covers the whole movie "
         "only for no gaze x and no gaze y (movie pixels). At other gaze positions part of the movie lies beyond "
         "the map.\n",
         true},
        {"MovieStretched", "128x96", {{20, 20}}, "video_x1 0\nvideo_y1 0\nvideo_x2 128\nvideo_y2 48\n",
         "Warning: the 64 x 48 movie (aspect 1.333) is stretched into a 128 x 48 video rectangle (aspect 2.667); "
         "shapes and angles on screen are distorted.\n",
         false},
        {"GazeOffTheMovie", "128x96", {{-5, 10}, {64, 10}, {63, 47}}, "",
         "Warning: the gaze was outside the 64 x 48 movie in 2 of 3 frames.\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeMovie("64x48", 3, false);
        MakeMap({"--size", c.map_size, "--kind", "full"});
        WriteGaze(c.gaze);
        WriteParameters("loops 1\n" + c.parameters);
        std::filesystem::remove(folder_ / "lmrlogfile.txt");
        const Outcome run = Lumora();
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(Count(run.out, "Warning: "), 1u) << run.out;
        EXPECT_EQ(Count(run.out, c.warning), 1u) << run.out;
        EXPECT_EQ(Count(ReadFile(folder_ / "lmrlogfile.txt"), c.warning), 1u);
        if (c.offline_too) {
            const Outcome offline = Foveate();
            ASSERT_EQ(offline.status, 0) << offline.out << offline.err;
            EXPECT_EQ(Count(offline.out, "Warning: "), 1u) << offline.out;
            EXPECT_EQ(Count(offline.out, c.warning), 1u) << offline.out;
        }
    }
}

TEST_F(RunTest, MeteorInputStopsAfterTheParametersAreEchoed) {
    MakeMovie("64x48", 1, false);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteFile(folder_ / "run.lmr", "input meteor2\ninput_filename movie.luv\nresmap_filename map.bmp\n");
    const Outcome run = Lumora();
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.out, std::string(kBanner) + "Parameter file = \"run.lmr\"\n\n"
                                              "Exception: The Matrox Meteor-2 is not supported\n");
    const std::string log = ReadFile(folder_ / "lmrlogfile.txt");
    EXPECT_NE(log.find("input = \"meteor2\"\n"), std::string::npos) << log;
    EXPECT_TRUE(EndsWith(log, "decoded_output_filename = \"\"\n\n" + std::string(kBanner) +
                                  "Exception: The Matrox Meteor-2 is not supported\n"))
        << log;
}

TEST_F(RunTest, FailureWhileMakingTheMasksEndsTheRunBeforeTheScreenIsTouched) {
    MakeMovie("64x48", 2, false);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteGaze({{1, 2}});
    for (const char* criterion : {"0", "2"}) {
        WriteFile(folder_ / "fixations.txt", "earlier run\n");
        WriteParameters(std::string("criterion ") + criterion + "\nfixation_log_filename fixations.txt\n");
        const Outcome run = Lumora();
        EXPECT_EQ(run.status, 255) << criterion;
        EXPECT_TRUE(EndsWith(run.out, "Creating resolution map masks...\nException: Invalid 'criterion' parameter\n"))
            << run.out;
        EXPECT_EQ(run.out.find("Setting video mode"), std::string::npos) << run.out;
        EXPECT_EQ(run.err, "");
        // A run that failed before its first frame leaves the log of an earlier run as it was.
        EXPECT_EQ(ReadFile(folder_ / "fixations.txt"), "earlier run\n");
        EXPECT_EQ(FilesNamedLike("fixations.txt.part-"), 0);
    }
}

TEST_F(RunTest, FailuresOfTheRunEndItWithTheirMessageAndStatus255) {
    MakeMovie("32x24", 2, false);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteGaze({{3, 4}});
    WriteFile(folder_ / "empty.txt", "");
    const std::string earlier = "earlier run\n";
    const struct {
        std::string parameters;
        std::string message;
        std::string fixations;  // what the fixation log holds afterwards
    } cases[] = {
        // After a frame: what was recorded replaces the earlier log.
        {"decoded_output_filename absent/frame%d.bmp\n", "Could not save the decoded frame to a bitmap",
         FixationRecord(3, 4)},
        // Before the first frame, or before the log was opened: the earlier log stays as it was.
        {"video_bpp 16\n", "Invalid video_bpp value", earlier},
        {"fixation_src_filename empty.txt\n", "A valid x, y, pupil_diameter triplet was not found", earlier},
        {"fixation_src_filename absent.txt\n", "Could not open specified fixation source file for reading", earlier},
    };
    for (const auto& c : cases) {
        WriteFile(folder_ / "fixations.txt", earlier);
        WriteParameters("loops 1\nfixation_log_filename fixations.txt\n" + c.parameters);
        const Outcome run = Lumora();
        EXPECT_EQ(run.status, 255) << c.message;
        EXPECT_EQ(run.err, "") << c.message;
        EXPECT_EQ(LastLine(run.out), "Exception: " + c.message + "\n") << run.out;
        EXPECT_EQ(ReadFile(folder_ / "fixations.txt"), c.fixations) << c.message;
        EXPECT_EQ(FilesNamedLike("fixations.txt.part-"), 0) << c.message;
    }
}

TEST_F(RunTest, RecordThatCannotBeWrittenMakesTheRunFail) {
    MakeMovie("32x24", 2, true);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteGaze({{3, 4}});
    const struct {
        std::string parameters;
        std::string ending;
    } cases[] = {
        {"fixation_log_filename /dev/full\n",
         "/dev/full: No space left on device\nException: Could not write fixation log file\n"},
        // The log file is what failed: the console says so once the run is over.
        {"log_filename /dev/full\n", "bits/pixel\n/dev/full: No space left on device\nCould not write log file\n"},
    };
    for (const auto& c : cases) {
        WriteParameters("loops 1\n" + c.parameters);
        std::filesystem::remove(folder_ / "lmrlogfile.txt");
        const Outcome run =
            RunProgram(folder_, {LUMORA_PROGRAM, "--timing-log", "timing.csv", "run.lmr"}, Headless());
        EXPECT_EQ(run.status, 255) << c.parameters;
        EXPECT_TRUE(EndsWith(WithoutTimingSummary(run.out), c.ending)) << run.out;
        EXPECT_TRUE(ParseTimingSummary(TimingSummaryLine(run.out))) << run.out;
    }
}

// Microseconds of a std::chrono clock since its epoch.
template <typename Clock>
long long MicrosecondsOf(typename Clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
}

TEST_F(RunTest, TimingLogHasARowPerFrameShownInClockOrderAndASummaryAfterTheBitsLine) {
    MakeMovie("32x24", 3, false);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteGaze({{3, 4}, {5, 6}});
    WriteParameters("loops 1\nreverse 1\n");
    // The wall clock less the monotonic one (steady_clock is CLOCK_MONOTONIC here), as the test sees
    // them: each row's realtime_us is its present_us moved by the same amount.
    const long long wall_less_monotonic = MicrosecondsOf<std::chrono::system_clock>(std::chrono::system_clock::now()) -
                                          MicrosecondsOf<std::chrono::steady_clock>(std::chrono::steady_clock::now());
    const Outcome run = RunProgram(folder_, {LUMORA_PROGRAM, "--timing-log", "timing.csv", "run.lmr"}, Headless());
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    const std::vector<TimingRow> rows = ReadTimingLog(folder_ / "timing.csv");
    // Forward then backward through three frames, the gaze file played line by line.
    const std::vector<int> movie_frames = {0, 1, 2, 2, 1, 0};
    ASSERT_EQ(rows.size(), movie_frames.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const TimingRow& row = rows[i];
        EXPECT_EQ(row.frame, static_cast<long long>(i));
        EXPECT_EQ(row.movie_frame, movie_frames[i]);
        EXPECT_EQ(row.gaze_x, i % 2 == 0 ? 3 : 5);
        EXPECT_EQ(row.gaze_y, i % 2 == 0 ? 4 : 6);
        // The file is read during the frame's work.
        EXPECT_LE(row.work_start_us, row.sample_us) << i;
        EXPECT_LE(row.sample_us, row.work_end_us) << i;
        EXPECT_LE(row.work_end_us, row.present_us) << i;
        EXPECT_EQ(row.interval_us, i == 0 ? 0 : row.present_us - rows[i - 1].present_us) << i;
        EXPECT_LE(i == 0 ? 0 : rows[i - 1].present_us, row.work_start_us) << i;
        EXPECT_EQ(row.missed, 0) << i;  // too few presents to know a refresh period
        EXPECT_LT(std::llabs(row.realtime_us - (row.present_us + wall_less_monotonic)), 1000000) << i;
        EXPECT_FALSE(row.has_tracker_time) << i;  // a gaze file has no clock of its own
    }
    const std::size_t bits = run.out.rfind(" bits/pixel\n");
    ASSERT_NE(bits, std::string::npos) << run.out;
    const std::string tail = run.out.substr(run.out.find('\n', bits) + 1);
    EXPECT_EQ(tail, LastLine(run.out));
    const std::optional<TimingSummaryFigures> summary = ParseTimingSummary(tail);
    ASSERT_TRUE(summary) << tail;
    EXPECT_EQ(summary->frames, 6);
    EXPECT_EQ(summary->missed, 0);
    EXPECT_LE(0.0, summary->age_median_ms);
    EXPECT_LE(summary->age_median_ms, summary->age_p95_ms);
    // The intervals are the record's: nearest ranks in 0.1 ms buckets (their lower edges), the
    // maximum to the tenth.
    std::vector<long long> intervals;
    for (std::size_t i = 1; i < rows.size(); ++i) intervals.push_back(rows[i].interval_us);
    std::sort(intervals.begin(), intervals.end());
    const auto bucket_ms = [](long long us) { return static_cast<double>(us / 100) / 10.0; };
    EXPECT_DOUBLE_EQ(summary->interval_median_ms, bucket_ms(intervals[2]));
    EXPECT_DOUBLE_EQ(summary->interval_p95_ms, bucket_ms(intervals[4]));
    EXPECT_NEAR(summary->interval_max_ms, static_cast<double>(intervals[4]) / 1000.0, 0.05);
    EXPECT_EQ(summary->period_ms, 0.0) << "six frames of a screen that says no rate: the period is unknown";
    EXPECT_NE(ReadFile(folder_ / "lmrlogfile.txt").find(tail), std::string::npos);

    // Without the option the run's console is as it always was: the bits/pixel line ends it.
    const Outcome plain = Lumora();
    EXPECT_TRUE(EndsWith(plain.out, " bits/pixel\n")) << plain.out;
}

TEST_F(RunTest, TimingLogThatFailsLeavesAnEarlierOneOrEndsTheRun) {
    MakeMovie("32x24", 2, true);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteGaze({{3, 4}});
    const std::string earlier = "earlier run\n";
    const struct {
        std::string parameters;
        std::string timing_log;
        std::string ending;
    } cases[] = {
        // Fails before the first frame: the earlier record stays as it was.
        {"criterion 0\n", "timing.csv", "Exception: Invalid 'criterion' parameter\n"},
        {"", "/dev/full", "/dev/full: No space left on device\nException: Could not write timing log file\n"},
        {"", "absent/timing.csv", "Exception: Could not open timing log file for writing\n"},
    };
    for (const auto& c : cases) {
        WriteFile(folder_ / "timing.csv", earlier);
        WriteParameters("loops 1\n" + c.parameters);
        const Outcome run =
            RunProgram(folder_, {LUMORA_PROGRAM, "--no-error-box", "--timing-log", c.timing_log, "run.lmr"}, Headless());
        EXPECT_EQ(run.status, 255) << c.timing_log;
        EXPECT_TRUE(EndsWith(run.out, c.ending)) << run.out;
        EXPECT_EQ(ReadFile(folder_ / "timing.csv"), earlier);
        EXPECT_EQ(FilesNamedLike("timing.csv.part-"), 0);
    }
}

int Lines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

// The frames shown, by the "Writing NAME" line each decoded frame gets.
int FramesWritten(const std::string& output) {
    int count = 0;
    for (std::size_t at = output.find("Writing "); at != std::string::npos; at = output.find("Writing ", at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(RunTest, SignalEndsTheRunAsEscapeDoesAndKeepsEveryRecord) {
    MakeMovie("32x24", 3, true);
    MakeMap({"--size", "64x64", "--kind", "full"});
    const struct {
        int signal_number;
        const char* output_fps;  // 1e-308: the first frame's wait would never end by itself
    } cases[] = {{SIGINT, "40"}, {SIGTERM, "40"}, {SIGINT, "1e-308"}, {SIGTERM, "1e-308"}};
    for (const auto& c : cases) {
        const std::string label = std::to_string(c.signal_number) + " at " + c.output_fps + " fps";
        WriteFile(folder_ / "fixations.txt", "earlier run\n");
        WriteParameters(std::string("loops -1\noutput_fps ") + c.output_fps +
                        "\nfixation_src dll\nfixation_src_dll_filename " LUMORA_FIXED_GAZE_PLUGIN
                        "\nfixation_log_filename fixations.txt\ndecoded_output_filename frame.bmp\n");
        std::filesystem::remove(folder_ / "frame.bmp");
        std::filesystem::remove(folder_ / "program.out");  // not to be mistaken for this run's
        Process program({LUMORA_PROGRAM, "--timing-log", "timing.csv", "run.lmr"}, InFolder(folder_.path(), Headless()));
        // Frames are being shown once the first is written.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (program.Running() && std::chrono::steady_clock::now() < give_up &&
               !std::filesystem::exists(folder_ / "frame.bmp")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        program.Signal(c.signal_number);
        const Outcome run = program.Finish(std::chrono::seconds(30));
        EXPECT_EQ(run.status, 128 + c.signal_number) << label << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find(" bits/pixel\n"), std::string::npos) << label << "\n" << run.out;
        // One record for every frame shown, the log renamed into place over the earlier one.
        const int shown = FramesWritten(run.out);
        // The timing summary of every frame shown ends the run, as after Escape.
        const std::optional<TimingSummaryFigures> summary = ParseTimingSummary(LastLine(run.out));
        ASSERT_TRUE(summary) << label << "\n" << run.out;
        EXPECT_EQ(summary->frames, shown) << label;
        EXPECT_GE(shown, 1) << label << "\n" << run.out;
        if (c.output_fps == std::string("1e-308")) {
            // The rate counts the frames before the one just shown: the second frame is held.
            EXPECT_EQ(shown, 2) << label;
        }
        const std::string fixations = ReadFile(folder_ / "fixations.txt");
        EXPECT_EQ(Lines(fixations), shown) << label;
        EXPECT_EQ(fixations.find("earlier run"), std::string::npos) << label;
        EXPECT_EQ(FilesNamedLike("fixations.txt.part-"), 0) << label;
        EXPECT_NE(ReadFile(folder_ / "lmrlogfile.txt").find(" bits/pixel\n"), std::string::npos) << label;
    }
}

TEST_F(RunTest, InterruptedRendererLeavesNoTemporaryOutput) {
    MakeMovie("320x240", 300, false);
    MakeMap({"--size", "64x64", "--kind", "normal", "--degrees", "10"});
    WriteGaze({{100, 100}});
    for (int signal_number : {SIGINT, SIGTERM}) {
        WriteParameters("");
        Process renderer({LUMORA_FOVEATE, "run.lmr", "expected.luv"}, InFolder(folder_.path()));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The output under way, under a temporary name or none at all.
        while (renderer.Running() && renderer.Output().find("Foveating ") == std::string::npos &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GE(renderer.FilesOpenIn(folder_.path()), 1) << renderer.Output();
        renderer.Signal(signal_number);
        renderer.Finish(std::chrono::seconds(30));
        EXPECT_EQ(FilesNamedLike("expected.luv.part-"), 0) << signal_number;
        EXPECT_FALSE(std::filesystem::exists(folder_ / "expected.luv")) << signal_number;
    }
}

TEST_F(RunTest, FifoOrDeviceInPlaceOfAFileIsRefusedAtOnce) {
    MakeMovie("32x24", 1, true);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteGaze({{3, 4}});
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);  // nobody ever writes to it
    const struct {
        std::string parameter_file;  // empty: run.lmr with `more`
        std::string more;
        std::string message;
    } cases[] = {
        {Path("fifo"), "", "Could not open file for reading"},
        {"/dev/zero", "", "Could not open file for reading"},
        {"", "input_filename fifo\n", "Could not open input .luv file for reading"},
        {"", "input_filename /dev/zero\n", "Could not open input .luv file for reading"},
        {"", "resmap_filename fifo\n", "Could not open the resolution map file for reading"},
        {"", "fixation_src_filename fifo\n", "Could not open specified fixation source file for reading"},
        {"", "fixation_src_filename /dev/zero\n", "Could not open specified fixation source file for reading"},
    };
    for (const auto& c : cases) {
        WriteParameters("loops 1\n" + c.more);
        Process program({LUMORA_PROGRAM, c.parameter_file.empty() ? "run.lmr" : c.parameter_file},
                        InFolder(folder_.path(), Headless()));
        const Outcome run = program.Finish(std::chrono::seconds(20));
        EXPECT_EQ(run.status, 255) << c.message << " " << c.more;
        EXPECT_EQ(LastLine(run.out), "Exception: " + c.message + "\n") << run.out;
    }
}

// A script that reads lumora's console through a pipe sees each line as it is printed: the line
// that says the run waits for its client arrives while the run still waits, not when it ends.
TEST_F(RunTest, ConsoleLinesReachAPipeAtOnce) {
    MakeMovie("32x24", 2, false);
    MakeMap({"--size", "64x64", "--kind", "full"});
    const int port = FreePort();
    WriteNetworkParameters(port);
    // `cat` copies the pipe to the test's file as the bytes come.
    Process pipeline({"/bin/sh", "-c", "\"$0\" run.lmr 2>&1 | cat", LUMORA_PROGRAM},
                     InFolder(folder_.path(), Headless()));
    const std::string waiting = "Waiting for a connection on port " + std::to_string(port) + "...\n";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (pipeline.Output().find(waiting) == std::string::npos && pipeline.Running() &&
           std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(pipeline.Output().find(waiting), std::string::npos) << "not in the pipe while the run waits:\n"
                                                                   << pipeline.Output();
    // The client ends the run in any case, so that no lumora outlives the test.
    const int client = ConnectWhenListening(port, [&] { return pipeline.Running(); });
    ASSERT_GE(client, 0) << pipeline.Output();
    ASSERT_TRUE(SendFixation(client, 5, 6));
    ::close(client);
    const Outcome run = pipeline.Finish();
    EXPECT_TRUE(EndsWith(run.out, "\nException: The client has terminated the connection\n")) << run.out;
}

TEST_F(RunTest, ClientClosingMidRunEndsItWithStatus255AfterTheFramesItPaced) {
    MakeMovie("64x48", 2, false);
    MakeMap({"--size", "64x64", "--kind", "normal", "--degrees", "10"});
    const int port = FreePort();
    WriteNetworkParameters(port);
    Process program({LUMORA_PROGRAM, "--timing-log", "timing.csv", "run.lmr"}, InFolder(folder_.path(), Headless()));
    const int client = ConnectWhenListening(port, [&] { return program.Running(); });
    ASSERT_GE(client, 0) << program.Output();
    // In step with the frames: each sample goes once the frame before has been written (the log
    // file is flushed line by line), as from a client that sends one sample per frame.
    const std::vector<Gaze> sent = {{5, 6}, {-7, 80}, {31, 23}};
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_TRUE(SendFixation(client, sent[i].x, sent[i].y));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (Count(ReadFile(folder_ / "lmrlogfile.txt"), "Writing ") <= i) {
            ASSERT_TRUE(program.Running() && std::chrono::steady_clock::now() < give_up) << program.Output();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ASSERT_EQ(::send(client, "\0\0", 2, MSG_NOSIGNAL), 2);  // half a number, then the end
    ::close(client);
    const Outcome run = program.Finish();

    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "");
    const std::string waiting = "Waiting for a connection on port " + std::to_string(port) +
                                "...\nPress <CTRL>-Break to cancel\nConnected to a fixation client on 127.0.0.1\n";
    EXPECT_NE(run.out.find(waiting), std::string::npos) << run.out;
    // The three frames the client paced, their timing summary, then the failure; no bits/pixel
    // line of a normal end.
    const std::string ending = "Writing " + Path(FrameName(0)) + "\nWriting " + Path(FrameName(1)) + "\nWriting " +
                               Path(FrameName(0)) + "\n" + TimingSummaryLine(run.out) +
                               "Exception: The client has terminated the connection\n";
    EXPECT_TRUE(EndsWith(run.out, ending)) << run.out;
    const std::optional<TimingSummaryFigures> summary = ParseTimingSummary(TimingSummaryLine(run.out));
    ASSERT_TRUE(summary) << run.out;
    EXPECT_EQ(summary->frames, 3);
    EXPECT_GT(summary->age_median_ms, 0.0) << "every frame had its sample";
    EXPECT_EQ(run.out.find("bits/pixel"), std::string::npos);
    std::string records;
    for (const Gaze& g : sent) records += FixationRecord(g.x, g.y);
    EXPECT_EQ(ReadFile(folder_ / "fixations.txt"), records);
}

TEST_F(RunTest, SignalEndsTheWaitForASilentOrAbsentClient) {
    MakeMovie("64x48", 2, false);
    MakeMap({"--size", "64x64", "--kind", "full"});
    const struct {
        bool connects;  // then sends one sample and stays silent
        int signal_number;
    } cases[] = {{true, SIGINT}, {true, SIGTERM}, {false, SIGINT}, {false, SIGTERM}};
    for (const auto& c : cases) {
        const std::string label = std::string(c.connects ? "silent client, " : "no client, ") +
                                  std::to_string(c.signal_number);
        const int port = FreePort();
        WriteFile(folder_ / "fixations.txt", "earlier run\n");
        std::filesystem::remove(folder_ / "lmrlogfile.txt");
        WriteNetworkParameters(port);
        Process program({LUMORA_PROGRAM, "--timing-log", "timing.csv", "run.lmr"},
                        InFolder(folder_.path(), Headless()));
        int client = -1;
        // The log file is written line by line: the run is waiting once it shows the awaited line.
        const std::string awaited = c.connects ? "Writing " : "Press <CTRL>-Break to cancel\n";
        if (c.connects) {
            client = ConnectWhenListening(port, [&] { return program.Running(); });
            ASSERT_GE(client, 0) << label << program.Output();
            ASSERT_TRUE(SendFixation(client, 9, 10));
        }
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (ReadFile(folder_ / "lmrlogfile.txt").find(awaited) == std::string::npos) {
            ASSERT_TRUE(program.Running() && std::chrono::steady_clock::now() < give_up) << label << program.Output();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        program.Signal(c.signal_number);
        const auto signalled = std::chrono::steady_clock::now();
        const Outcome run = program.Finish(std::chrono::seconds(30));
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, std::chrono::seconds(5)) << label;
        if (client >= 0) ::close(client);

        EXPECT_EQ(run.status, 128 + c.signal_number) << label << "\n" << run.out << run.err;
        EXPECT_EQ(run.out.find("Exception"), std::string::npos) << label << "\n" << run.out;
        EXPECT_NE(run.out.find(" bits/pixel\n"), std::string::npos) << label << "\n" << run.out;
        EXPECT_EQ(FilesNamedLike("fixations.txt.part-"), 0) << label;
        if (c.connects) {
            // The one frame the sample paced, and its record; the frame waiting for the next is
            // not shown.
            EXPECT_EQ(FramesWritten(run.out), 1) << label << "\n" << run.out;
            const std::optional<TimingSummaryFigures> summary = ParseTimingSummary(LastLine(run.out));
            ASSERT_TRUE(summary) << label << "\n" << run.out;
            EXPECT_EQ(summary->frames, 1) << label;
            EXPECT_EQ(ReadFile(folder_ / "fixations.txt"), FixationRecord(9, 10)) << label;
        } else {
            // Nothing was shown: the screen was never touched, the earlier log stays, and there is
            // no timing to sum up.
            EXPECT_EQ(run.out.find("Connected"), std::string::npos) << label << "\n" << run.out;
            EXPECT_EQ(TimingSummaryLine(run.out), "") << label << "\n" << run.out;
            EXPECT_EQ(FramesWritten(run.out), 0) << label << "\n" << run.out;
            EXPECT_EQ(ReadFile(folder_ / "fixations.txt"), "earlier run\n") << label;
        }
    }
}

// --- Movies played from disk ---------------------------------------------------------------------

TEST_F(RunTest, StreamedRunsShowAndWriteWhatRunsFromMemoryDo) {
    const struct {
        const char* name;
        int frames;
        bool grey;
        std::string parameters;
    } cases[] = {
        // 70 frames of 32 x 24 outlast the reader's ring of 64.
        {"forward, two passes", 70, false, "loops 2\n"},
        {"grey, reverse", 70, true, "loops 1\nreverse 1\n"},
        {"one frame, three passes", 1, false, "loops 3\n"},
    };
    MakeMap({"--size", "64x48", "--kind", "normal", "--degrees", "16"});
    WriteGaze(kFourGazes);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeMovie("32x24", c.frames, c.grey);
        WriteParameters("pyramid_levels 4\nregion_width 8\nregion_height 8\nfixation_log_filename fixations.txt\n"
                        "decoded_output_filename frame%04d.bmp\n" +
                        c.parameters);
        const Outcome loaded = Lumora();
        ASSERT_EQ(loaded.status, 0) << loaded.out << loaded.err;
        const std::string fixations = ReadFile(folder_ / "fixations.txt");
        std::vector<Bytes> frames;
        for (const std::string& name : FrameFiles()) {
            frames.push_back(ReadBytes(folder_ / name));
            std::filesystem::remove(folder_ / name);
        }

        const Outcome streamed = RunProgram(folder_, {LUMORA_PROGRAM, "--stream", "run.lmr"}, Headless());
        ASSERT_EQ(streamed.status, 0) << streamed.out << streamed.err;
        EXPECT_EQ(streamed.err, "");
        // Every console line, the "Writing" line of every frame and the bits/pixel line included.
        EXPECT_EQ(WithoutTimingSummary(streamed.out), WithoutTimingSummary(loaded.out));
        EXPECT_EQ(ReadFile(folder_ / "fixations.txt"), fixations);
        const std::vector<std::string> names = FrameFiles();
        ASSERT_EQ(names.size(), frames.size());
        for (std::size_t f = 0; f < names.size(); ++f) {
            EXPECT_TRUE(ReadBytes(folder_ / names[f]) == frames[f]) << names[f];
            std::filesystem::remove(folder_ / names[f]);
        }

        // Every frame the offline renderer produces, in order.
        const Outcome offline = Foveate();
        ASSERT_EQ(offline.status, 0) << offline.err;
        const Outcome offline_streamed =
            RunProgram(folder_, {LUMORA_FOVEATE, "--stream", "run.lmr", "streamed.luv"});
        ASSERT_EQ(offline_streamed.status, 0) << offline_streamed.err;
        EXPECT_TRUE(ReadBytes(folder_ / "streamed.luv") == ReadBytes(folder_ / "expected.luv"));
    }
}

TEST_F(RunTest, MovieFileChangedDuringAStreamedRunEndsItWithItsMessage) {
    const struct {
        const char* name;
        void (*change)(const std::string& movie);
        std::string message;
        std::string detail;  // empty: whichever of the reader's findings came first
    } cases[] = {
        {"cut short", [](const std::string& movie) { ASSERT_EQ(::truncate(movie.c_str(), 20 + 5 * 1152), 0); },
         "The movie file was cut short while it was playing", ""},
        {"written to in place",
         [](const std::string& movie) {
             std::FILE* file = std::fopen(movie.c_str(), "r+b");
             ASSERT_NE(file, nullptr);
             std::fseek(file, 100, SEEK_SET);
             std::fputs("changed", file);
             std::fclose(file);
         },
         "The movie file changed while it was playing", "the file was written to (its modification time changed)"},
        {"replaced",
         [](const std::string& movie) {
             std::filesystem::copy_file(movie, movie + ".new");
             std::filesystem::rename(movie + ".new", movie);
         },
         "The movie file changed while it was playing", "the name now leads to another file"},
    };
    MakeMap({"--size", "64x48", "--kind", "full"});
    WriteGaze({{3, 4}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeMovie("32x24", 70, false);
        std::filesystem::remove(folder_ / "frame.bmp");
        WriteParameters("loops -1\nfixation_log_filename fixations.txt\ndecoded_output_filename frame.bmp\n");
        Process program({LUMORA_PROGRAM, "--stream", "--timing-log", "timing.csv", "run.lmr"},
                        InFolder(folder_.path(), Headless()));
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (program.Running() && std::chrono::steady_clock::now() < give_up &&
               !std::filesystem::exists(folder_ / "frame.bmp")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        c.change(Path("movie.luv"));
        const Outcome run = program.Finish(std::chrono::seconds(60));

        EXPECT_EQ(run.status, 255) << run.out;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(LastLine(run.out), "Exception: " + c.message + "\n") << run.out;
        // The timing summary of the frames shown comes just before the failure's message, after the
        // line that said what was found.
        const std::string before_message = run.out.substr(0, run.out.size() - LastLine(run.out).size());
        const std::optional<TimingSummaryFigures> summary = ParseTimingSummary(LastLine(before_message));
        ASSERT_TRUE(summary) << run.out;
        EXPECT_EQ(summary->frames, FramesWritten(run.out));
        const std::string console = WithoutTimingSummary(run.out);
        const std::string before = LastLine(console.substr(0, console.size() - LastLine(console).size()));
        EXPECT_EQ(before.rfind(Path("movie.luv") + ": " + c.detail, 0), 0u) << before;
        // One record for every frame shown, renamed into place.
        EXPECT_GE(FramesWritten(run.out), 1);
        EXPECT_EQ(Lines(ReadFile(folder_ / "fixations.txt")), FramesWritten(run.out));
        EXPECT_EQ(FilesNamedLike("fixations.txt.part-"), 0);
    }
}

// --- Decoded frame names ----------------------------------------------------------------------------

TEST_F(RunTest, UnsafeDecodedNamePatternsAreRefusedBeforeTheMovieIsRead) {
    MakeMovie("64x48", 1, false);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteGaze({{1, 2}});
    const std::string message =
        "Exception: Invalid decoded_output_filename: only \"%%\" and one integer conversion (d, i, u, x, X or o) "
        "may follow a '%'\n";
    for (const char* pattern : {"frame%s.bmp", "frame%n.bmp", "f%d_%d.bmp", "f%*d.bmp", "f%ld.bmp", "f%5.bmp",
                                "f%04d%", "f%p.bmp", "f%f.bmp", "f%1$d.bmp",
                                // widths and precisions no 259-character name can hold
                                "f%0999999999d.bmp", "f%.999999999d.bmp", "f%260d.bmp", "f%.260x.bmp",
                                "f%099999999999999999999d.bmp"}) {
        WriteParameters(std::string("loops 1\ndecoded_output_filename \"") + pattern + "\"\n");
        const Outcome run = Lumora();
        EXPECT_EQ(run.status, 255) << pattern;
        EXPECT_TRUE(EndsWith(run.out, "Parameter file = \"run.lmr\"\n\n" + message)) << pattern << "\n" << run.out;
        EXPECT_EQ(run.err, "") << pattern;
    }
    EXPECT_TRUE(FrameFiles().empty());
}

TEST_F(RunTest, DecodedNamesTakeOneIntegerConversionAndPercentSigns) {
    MakeMovie("32x24", 2, true);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteGaze({{1, 2}});
    WriteParameters("loops 1\ndecoded_output_filename \"frame%%_%-3x|.bmp\"\n");
    const Outcome run = Lumora();
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(FrameFiles(), (std::vector<std::string>{"frame%_0  |.bmp", "frame%_1  |.bmp"}));

    // Without a conversion every frame goes to the one name.
    WriteParameters("loops 1\ndecoded_output_filename frame.bmp\n");
    const Outcome same = Lumora();
    ASSERT_EQ(same.status, 0) << same.out << same.err;
    const std::string writing = "Writing " + Path("frame.bmp") + "\n";
    EXPECT_NE(same.out.find(writing + writing), std::string::npos) << same.out;
}

TEST_F(RunTest, StartFolderWithPercentSignsIsNoPartOfTheDecodedNamePattern) {
    MakeMovie("32x24", 2, true);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteGaze({{1, 2}});
    // Started elsewhere, the program finds its inputs by full names; the frames go to its folder.
    WriteFile(folder_ / "run.lmr", "input_filename " + Path("movie.luv") + "\nresmap_filename " + Path("map.bmp") +
                                       "\nfixation_src file\nfixation_src_filename " + Path("gaze.txt") +
                                       "\nloops 1\ndecoded_output_filename frame%02d.bmp\n");
    for (const char* name : {"100%done", "a%sb%n"}) {
        const std::filesystem::path start = folder_ / name;
        std::filesystem::create_directory(start);
        const Outcome run =
            RunProgram(start, {LUMORA_PROGRAM, Path("run.lmr")}, Headless());
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Writing " + (start / "frame01.bmp").string() + "\n"), std::string::npos) << run.out;
        EXPECT_TRUE(std::filesystem::exists(start / "frame00.bmp")) << name;
        EXPECT_TRUE(std::filesystem::exists(start / "frame01.bmp")) << name;
    }
}

TEST_F(RunTest, DecodedNameOfMoreThan259CharactersIsAnError) {
    MakeMovie("32x24", 1, false);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteGaze({{1, 2}});
    // The pattern is completed with the start folder; the digits make up the rest.
    const std::size_t fixed = Path("f").size() + std::string(".bmp").size();
    ASSERT_LT(fixed + 20, 259u);
    const int longest = static_cast<int>(259 - fixed);

    WriteParameters("loops 1\ndecoded_output_filename f%0" + std::to_string(longest) + "d.bmp\n");
    const Outcome fits = Lumora();
    ASSERT_EQ(fits.status, 0) << fits.out << fits.err;
    ASSERT_EQ(FrameFiles().size(), 1u);
    EXPECT_EQ(Path(FrameFiles()[0]).size(), 259u);

    std::filesystem::remove(folder_ / FrameFiles()[0]);
    // One character more. (A width beyond 259 is refused with the pattern, before the movie is read.)
    WriteParameters("loops 1\ndecoded_output_filename f%0" + std::to_string(longest + 1) + "d.bmp\n");
    const Outcome too_long = Lumora();
    EXPECT_EQ(too_long.status, 255);
    EXPECT_TRUE(EndsWith(too_long.out, "Exception: The decoded frame file name is longer than 259 characters\n"))
        << too_long.out;
    EXPECT_TRUE(FrameFiles().empty());
}

// --- The movie's pace and the geometry on screen ----------------------------------------------------

// A 30 Hz movie on a screen paced to 120 Hz: each movie frame holds for about four shown frames, in
// the stepper's order, while every shown frame takes the newest gaze (a file that changes on every
// line). The timing record, the fixation log and the decoded frames keep one entry per shown frame.
TEST_F(RunTest, MovieRateHoldsEachMovieFrameWhileTheGazeChangesOnEveryShownFrame) {
    MakeMovie("32x24", 30, false);
    MakeMap({"--size", "64x64", "--kind", "normal", "--degrees", "10"});
    // 96 lines, each unlike the one before it, the last unlike the first.
    std::vector<Gaze> gaze;
    for (int k = 0; k < 96; ++k) gaze.push_back({k % 32, k % 24});
    WriteGaze(gaze);
    WriteParameters("loops 1\noutput_fps 120\nfixation_log_filename fixations.txt\n"
                    "decoded_output_filename frame%04d.bmp\n");
    const Outcome run = RunProgram(folder_, {LUMORA_PROGRAM, "--movie-rate", "30", "--timing-log", "timing.csv",
                                             "run.lmr"},
                                   Headless());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Movie frames advance at 30.000 per second; the screen keeps its own pace.\n"),
              std::string::npos)
        << run.out;

    const std::vector<TimingRow> rows = ReadTimingLog(folder_ / "timing.csv");
    ASSERT_GE(rows.size(), 30u);
    EXPECT_EQ(rows.front().movie_frame, 0);
    EXPECT_EQ(rows.back().movie_frame, 29);
    std::vector<int> holds(30, 0);
    std::string records;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Gaze& g = gaze[i % gaze.size()];
        EXPECT_EQ(rows[i].gaze_x, g.x) << i;
        EXPECT_EQ(rows[i].gaze_y, g.y) << i;
        records += FixationRecord(g.x, g.y);
        ASSERT_GE(rows[i].movie_frame, 0);
        ASSERT_LT(rows[i].movie_frame, 30);
        ++holds[static_cast<std::size_t>(rows[i].movie_frame)];
        if (i > 0) {
            EXPECT_GE(rows[i].movie_frame, rows[i - 1].movie_frame) << "backwards at row " << i;
        }
    }
    // A busy machine may now and then skip a frame or hold one longer; the typical hold is four.
    std::vector<int> sorted = holds;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_GE(sorted[15], 3) << rows.size() << " rows";
    EXPECT_LE(sorted[15], 5) << rows.size() << " rows";
    EXPECT_GE(std::count_if(holds.begin(), holds.end(), [](int n) { return n > 0; }), 27);
    std::size_t held = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) held += rows[i].movie_frame == rows[i - 1].movie_frame ? 1 : 0;
    EXPECT_GE(held, rows.size() / 2) << "the movie frame held while the gaze moved";

    EXPECT_EQ(ReadFile(folder_ / "fixations.txt"), records);
    EXPECT_EQ(Count(run.out, "Writing "), rows.size());
    EXPECT_EQ(Count(run.out, "Warning: "), 0u) << run.out;
}

// A --movie-rate run with full vision loss averaged over movie frames, replayed from its timing record:
// the rows that held a movie frame keep its pyramids and its mean in the replay as they did live, so
// every decoded frame equals the replay's frame, reverse turns included.
TEST_F(RunTest, ReplayOfAMovieRateRunKeepsTheHeldFramesAsTheRunDid) {
    MakeMovie("32x24", 6, false);
    MakeMap({"--size", "64x48", "--kind", "normal", "--degrees", "10"});
    std::vector<Gaze> gaze;
    for (int k = 0; k < 40; ++k) gaze.push_back({(7 * k) % 32, (5 * k) % 24});
    WriteGaze(gaze);
    WriteParameters("loops 1\nreverse 1\noutput_fps 120\nfull_vision_loss 1\nfull_vision_loss_average_frames 4\n"
                    "pyramid_levels 4\nregion_width 8\nregion_height 8\ndecoded_output_filename frame%04d.bmp\n");
    const Outcome run = RunProgram(folder_, {LUMORA_PROGRAM, "--movie-rate", "40", "--timing-log", "timing.csv",
                                             "run.lmr"},
                                   Headless());
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const std::vector<TimingRow> rows = ReadTimingLog(folder_ / "timing.csv");
    std::size_t held = 0;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        ASSERT_GE(rows[i].movie_step, rows[i - 1].movie_step) << i;
        if (rows[i].movie_step == rows[i - 1].movie_step) {
            EXPECT_EQ(rows[i].movie_frame, rows[i - 1].movie_frame) << i;
            ++held;
        }
    }
    ASSERT_GT(held, 0u) << "no movie frame was held";

    const Outcome replay = RunProgram(folder_, {LUMORA_FOVEATE, "--replay", "timing.csv", "run.lmr", "replay.luv"});
    ASSERT_EQ(replay.status, 0) << replay.err;
    const Movie replayed = ReadMovie(folder_ / "replay.luv");
    ASSERT_EQ(replayed.frames.size(), rows.size());
    EXPECT_EQ(LastLine(replay.out), LastLine(run.out.substr(0, run.out.find("Timing: ")))) << "the bits/pixel line";
    for (int f = 0; f < 6; ++f) {
        std::size_t last = rows.size();
        for (std::size_t k = 0; k < rows.size(); ++k) {
            if (rows[k].movie_frame == f) last = k;
        }
        if (last == rows.size()) continue;  // skipped by a slow frame
        EXPECT_TRUE(ReadBytes(folder_ / FrameName(f)) == ColourBitmapFile(Convert(replayed, last)))
            << FrameName(f) << " differs from row " << last << " of the replay";
    }
}

// A movie that gives its own rate, played at another: one warning before the bits/pixel line naming
// both rates and the option that plays it at its own. --movie-rate auto takes the movie's rate; a
// LUV movie has none to take.
TEST_F(RunTest, MoviePlayedAwayFromItsOwnRateIsWarnedAbout) {
    test::TestVideo video = MakeTestVideo(32, 24, 5);  // 25 frames per second
    WriteTestMovie(Path("clip.mkv"), "ffv1", video);
    MakeMovie("32x24", 5, false);
    MakeMap({"--size", "64x64", "--kind", "full"});
    WriteGaze({{3, 4}});
    const std::string warning_start = "Warning: the movie's own rate is 25.000 frames per second, but it played at ";
    const std::string warning_end = "; --movie-rate auto plays it at its own rate while the screen keeps its pace.\n";

    // One movie frame per shown frame on a screen paced to 60 Hz, for more than a second.
    WriteParameters("input_filename clip.mkv\nloops 15\noutput_fps 60\n");
    const Outcome fast = Lumora();
    ASSERT_EQ(fast.status, 0) << fast.out << fast.err;
    const std::size_t at = fast.out.find(warning_start);
    ASSERT_NE(at, std::string::npos) << fast.out;
    double played = 0;
    char semicolon = 0;
    ASSERT_EQ(std::sscanf(fast.out.c_str() + at + warning_start.size(), "%lf%c", &played, &semicolon), 2);
    // About the screen's 60: the pacing keeps the average since the loop began, so frames after a
    // slow first one come quicker for a while.
    EXPECT_GT(played, 40.0);
    EXPECT_LT(played, 90.0);
    const std::size_t line_end = fast.out.find('\n', at) + 1;
    EXPECT_EQ(fast.out.substr(line_end - warning_end.size(), warning_end.size()), warning_end);
    EXPECT_NE(fast.out.find(" bits/pixel\n", line_end), std::string::npos) << "the warning comes before the bits";
    EXPECT_EQ(Count(fast.out, "Warning: "), 1u) << fast.out;

    struct Case {
        const char* option;
        const char* parameters;
        int status;
        std::string expected;  // printed
        bool warned;
    } const cases[] = {
        {"auto", "input_filename clip.mkv\nloops 2\n", 0,
         "Movie frames advance at 25.000 per second; the screen keeps its own pace.\n", false},
        {"30", "input_filename clip.mkv\nloops 1\n", 0, warning_start + "30.000" + warning_end, true},
        {"auto", "loops 1\n", 255,
         "Exception: --movie-rate auto takes the movie's own frame rate, and this movie gives none (a LUV file has "
         "none): give the rate as a number, such as --movie-rate 30\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + ", " + c.parameters);
        WriteParameters(c.parameters);
        const Outcome run = RunProgram(folder_, {LUMORA_PROGRAM, "--no-error-box", "--movie-rate", c.option, "run.lmr"},
                                       Headless());
        EXPECT_EQ(run.status, c.status) << run.out << run.err;
        EXPECT_EQ(Count(run.out, c.expected), 1u) << run.out;
        EXPECT_EQ(Count(run.out, "Warning: "), c.warned ? 1u : 0u) << run.out;
    }
}

// A movie scaled onto the screen at its own aspect: one warning naming the scale, and, where the
// parameter file gives the viewing geometry, the pixels per degree of the screen and of the movie as
// shown. A stretched one keeps its own warning alone (MisleadingSetUpsWarnOnceAndTheRunGoesOn).
TEST_F(RunTest, ScaledMovieIsWarnedAboutAndThePixelsPerDegreeAreReported) {
    struct Case {
        const char* name;
        std::string movie_size;
        std::string parameters;
        std::string warning;  // empty: none
        std::string pixels_per_degree;
        std::string movie_pixels_per_degree;  // the map values' table's
    } const cases[] = {
        // 96 x 72 on a 64 x 48 screen is squeezed to fit; at 354.46 cm a degree spans 9.90 pixels of the
        // screen, 1.5 times as many of the movie.
        {"ShrunkToFitTheScreen", "96x72", "video_width 64\nvideo_height 48\nscreen_width_cm 40\nresmap_degrees 20\n",
         "Warning: the 96 x 72 movie is shown at 0.667 of its size: the map's degrees shrink with it; make the map "
         "for the screen or choose a 96 x 72 mode.\n",
         "Viewing distance for this 20.00 degree resolution map is 354.46 cm.\nAt this distance one degree at the "
         "centre of the view spans 9.90 screen pixels and 14.85 movie pixels as shown.\n",
         "14.85"},
        {"EnlargedIntoTheRectangle", "32x24", "video_x2 64\nvideo_y2 48\nscreen_width_cm 40\nresmap_degrees 80\n",
         "Warning: the 32 x 24 movie is shown at 2.000 of its size: the map's degrees grow with it; make the map "
         "for the screen or make the video rectangle 32 x 24.\n",
         "Viewing distance for this 80.00 degree resolution map is 7.45 cm.\nAt this distance one degree at the "
         "centre of the view spans 2.08 screen pixels and 1.04 movie pixels as shown.\n",
         "1.04"},
        {"OwnSize", "32x24", "resmap_degrees 80\nscreen_width_cm 40\n", "",
         "At this distance one degree at the centre of the view spans 2.08 screen pixels and 2.08 movie pixels as "
         "shown.\n",
         "2.08"},
        {"NoScreenWidth", "32x24", "screen_width_cm 0\nresmap_degrees 80\n", "", "", ""},
        // The defaults say nothing of the lab's screen: no line.
        {"GeometryNotGiven", "32x24", "", "", "", ""},
        {"OnlyTheScreenGiven", "32x24", "screen_width_cm 53\n", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeMovie(c.movie_size, 1, false);
        MakeMap({"--size", "200x200", "--kind", "full"});
        WriteGaze({{3, 4}});
        WriteParameters("loops 1\n" + c.parameters);
        const Outcome run = Lumora();
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(Count(run.out, "Warning: "), c.warning.empty() ? 0u : 1u) << run.out;
        if (!c.warning.empty()) {
            EXPECT_EQ(Count(run.out, c.warning), 1u) << run.out;
        }
        if (c.pixels_per_degree.empty()) {
            EXPECT_EQ(Count(run.out, "At this distance"), 0u) << run.out;
            EXPECT_EQ(Count(run.out, "What each map value keeps"), 0u) << run.out;
        } else {
            EXPECT_EQ(Count(run.out, c.pixels_per_degree), 1u) << run.out;
            // The table of map values follows, at the movie's pixels per degree as shown, since the
            // pyramid's samples are movie pixels.
            EXPECT_EQ(Count(run.out, "shown.\nWhat each map value keeps at " + c.movie_pixels_per_degree +
                                         " pixels per degree with 5 pyramid levels\n"),
                      1u)
                << run.out;
        }
    }
}

}  // namespace
}  // namespace lumora
