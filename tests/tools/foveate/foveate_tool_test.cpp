// Runs lumora-foveate on movies made by luvtool and maps made by mapgen, and checks its output
// against the engine run in this process over the same frames and fixations.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "playback/frame_stepper.h"
#include "base/log_file.h"
#include "engine/frame_foveation.h"
#include "engine/mask_set_holder.h"
#include "engine/plane_pyramids.h"
#include "engine/resolution_map.h"
#include "files/luv.h"
#include "tests/support/damaged_movie.h"
#include "tests/support/process.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_movie_reader.h"

namespace lumora {
namespace {

using test::Bytes;
using test::OtherFiles;
using test::Outcome;
using test::Process;
using test::Psnr;
using test::ReadBytes;
using test::ReadTestMovie;
using test::RunProcess;
using test::TestFolder;
using test::TestMovie;

// Runs a program in `folder`.
Outcome RunProgram(const TestFolder& folder, const std::vector<std::string>& arguments) {
    return RunProcess(arguments, {.folder = folder.path()});
}

struct Settings {
    std::string size = "40x32";
    int frames = 3;
    bool grey = false;
    std::vector<std::string> map = {"--size", "80x64", "--kind", "normal", "--degrees", "12"};
    std::string parameters;  // added to the movie and map lines
    std::string output = "out.luv";
    std::vector<std::string> options;  // before the parameter file
};

class FoveateToolTest : public ::testing::Test {
protected:
    // Makes the movie, the map and the parameter file; returns the renderer's result.
    Outcome Render(const Settings& settings) {
        MakeInputs(settings);
        return RunProgram(folder_, Command(settings));
    }

    void MakeInputs(const Settings& settings) {
        std::vector<std::string> synth = {LUMORA_LUVTOOL, "synth", "movie.luv", "--size",
                                          settings.size, "--frames", std::to_string(settings.frames)};
        if (settings.grey) synth.push_back("--grey");
        EXPECT_EQ(RunProgram(folder_, synth).status, 0);
        std::vector<std::string> mapgen = {LUMORA_MAPGEN, "map.bmp"};
        mapgen.insert(mapgen.end(), settings.map.begin(), settings.map.end());
        EXPECT_EQ(RunProgram(folder_, mapgen).status, 0);
        std::ofstream(folder_.File("run.lmr"))
            << "# offline rendering\ninput_filename movie.luv\nresmap_filename = \"map.bmp\"\n"
            << settings.parameters;
    }

    static std::vector<std::string> Command(const Settings& settings) {
        std::vector<std::string> command{LUMORA_FOVEATE};
        command.insert(command.end(), settings.options.begin(), settings.options.end());
        command.push_back("run.lmr");
        command.push_back(settings.output);
        return command;
    }

    // The frames the engine makes of the movie in the stepper's order with these fixations, and the
    // bits-per-pixel line.
    std::vector<std::vector<std::uint8_t>> Expected(const MaskSettings& mask_settings, int loops,
                                                    bool reverse,
                                                    const std::vector<std::pair<int, int>>& fixations,
                                                    std::string* bits_line,
                                                    bool full_vision_loss = false,
                                                    int average_frames = 15) {
        LuvFile luv;
        EXPECT_EQ(ReadLuvFile(&luv, folder_.File("movie.luv").c_str()), 1) << luv.error;
        LogFile log;
        ResolutionMap map(log, folder_.File("map.bmp"));
        MaskSetHolder masks(log, mask_settings, map.bitmap());
        const bool grey = luv.grey == 1;
        PlanePyramids pyramids(luv.width, luv.height, grey, luv.u_planes[0], luv.v_planes[0],
                               mask_settings.pyramid_levels);
        FoveationSettings settings;
        settings.grey = grey;
        settings.movie_frames = luv.frames;
        settings.reverse = reverse;
        settings.full_vision_loss = full_vision_loss;
        settings.full_vision_loss_average_frames = average_frames;
        FrameFoveation foveation(log, PyramidsOf(pyramids), masks.set(), settings);
        FrameStepper stepper(luv.frames, loops, reverse);
        std::vector<std::vector<std::uint8_t>> frames;
        for (std::size_t i = 0; !stepper.finished(); ++i) {
            const int f = stepper.current();
            const auto [x, y] = fixations[i % fixations.size()];
            foveation.Run({luv.y_planes[f], luv.u_planes[f], luv.v_planes[f]}, x, y);
            std::vector<std::uint8_t> frame(pyramids.OutputPlane(Plane::Y),
                                            pyramids.OutputPlane(Plane::Y) + LuvYPlaneSize(&luv));
            if (!grey) {
                for (Plane plane : {Plane::U, Plane::V}) {
                    frame.insert(frame.end(), pyramids.OutputPlane(plane),
                                 pyramids.OutputPlane(plane) + LuvUPlaneSize(&luv));
                }
            }
            frames.push_back(frame);
            stepper.Step();
        }
        char line[64];
        std::snprintf(line, sizeof line, "%.4f bits/pixel\n",
                      BitsPerPixel(foveation.total_bytes(), static_cast<std::int64_t>(frames.size()),
                                   luv.width, luv.height));
        *bits_line = line;
        FreeLuvFile(&luv);
        return frames;
    }

    std::vector<std::vector<std::uint8_t>> Frames(const std::string& name) {
        LuvFile luv;
        EXPECT_EQ(ReadLuvFile(&luv, folder_.File(name).c_str()), 1) << luv.error;
        std::vector<std::vector<std::uint8_t>> frames;
        for (int f = 0; f < luv.frames; ++f) {
            frames.emplace_back(luv.y_planes[f], luv.y_planes[f] + LuvFrameSize(&luv));
        }
        FreeLuvFile(&luv);
        return frames;
    }

    static bool EndsWith(const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }

    TestFolder folder_;
};

TEST_F(FoveateToolTest, FollowsTheFixationFileInTheSteppersOrder) {
    std::ofstream(folder_.File("gaze.txt")) << "10 20 3\n50\n30 -4\n0 0\n";
    Settings settings;
    settings.parameters =
        "loops 2\nreverse 1\nfixation_src file\nfixation_src_filename gaze.txt\n"
        "pyramid_levels 4\nregion_width 4\nregion_height 8\n";
    const Outcome result = Render(settings);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");

    MaskSettings masks;
    masks.pyramid_levels = 4;
    masks.region_width = 4;
    masks.region_height = 8;
    std::string bits_line;
    const auto expected = Expected(masks, 2, true, {{10, 20}, {30, -4}, {0, 0}}, &bits_line);
    ASSERT_EQ(expected.size(), 12u);
    EXPECT_EQ(Frames("out.luv"), expected);
    EXPECT_TRUE(EndsWith(result.out, bits_line)) << result.out;
    EXPECT_NE(result.out.find("Frame 4 of 12: movie frame 2, fixation 10, 20\n"), std::string::npos)
        << result.out;
    // The foveation's own rate, then the whole render's, which waits for reading and writing too.
    const std::string wrote = "Wrote 12 frames to \"out.luv\"\n";
    const std::size_t at = result.out.find(wrote);
    ASSERT_NE(at, std::string::npos) << result.out;
    std::istringstream rates(result.out.substr(at + wrote.size()));
    double foveation = 0;
    double whole = 0;
    std::string foveation_words;
    std::string whole_words;
    rates >> foveation;
    std::getline(rates, foveation_words);
    rates >> whole;
    std::getline(rates, whole_words);
    EXPECT_EQ(foveation_words, " frames per second") << result.out;
    EXPECT_EQ(whole_words, " frames per second for the whole render (reading, foveating and writing)") << result.out;
    EXPECT_GT(whole, 0);
    EXPECT_LE(whole, foveation + 0.1);
}

TEST_F(FoveateToolTest, FullMapReproducesTheMovieAndOnePassForNegativeLoops) {
    Settings settings;
    settings.size = "36x30";
    settings.frames = 4;
    settings.map = {"--size", "73x61", "--kind", "full"};
    const Outcome result = Render(settings);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(Frames("out.luv"), Frames("movie.luv"));
    EXPECT_NE(result.out.find("Frame 4 of 4: movie frame 3, fixation 18, 15\n"), std::string::npos)
        << result.out;
}

TEST_F(FoveateToolTest, GreyMovieWithFullVisionLossAndNoDetailIsMidGrey) {
    Settings settings;
    settings.grey = true;
    settings.map = {"--size", "40x32", "--kind", "scotoma", "--degrees", "10", "--radius", "100"};
    settings.parameters = "loops 1\nfull_vision_loss 1\nfull_vision_loss_average_frames 0\n";
    const Outcome result = Render(settings);
    ASSERT_EQ(result.status, 0) << result.err;
    const auto frames = Frames("out.luv");
    ASSERT_EQ(frames.size(), 3u);
    for (const auto& frame : frames) {
        ASSERT_EQ(frame.size(), 40u * 32u);
        EXPECT_EQ(frame, std::vector<std::uint8_t>(frame.size(), 128));
    }
    // Only the 2 x 2 coarsest level is counted: 8 x 4 bits over 40 x 32 pixels.
    EXPECT_TRUE(EndsWith(result.out, "0.0250 bits/pixel\n")) << result.out;
}

TEST_F(FoveateToolTest, SavesMasksIntoTheCurrentFolder) {
    Settings settings;
    settings.parameters = "loops 1\nsave_masks 1\npyramid_levels 3\n";
    const Outcome result = Render(settings);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(std::filesystem::exists(folder_.File("mask00.bmp")));
    EXPECT_TRUE(std::filesystem::exists(folder_.File("mask01.bmp")));
    EXPECT_FALSE(std::filesystem::exists(folder_.File("mask02.bmp")));
    EXPECT_NE(result.out.find("Writing mask00.bmp\nWriting mask01.bmp\n"), std::string::npos);
}

TEST_F(FoveateToolTest, ReportsFailuresAndWritesNothing) {
    struct Case {
        std::string parameters;
        std::string message;
    } const cases[] = {
        {"criterion 0\n", "lumora-foveate: Invalid 'criterion' parameter\n"},
        {"pyramid_levels 1\n", "lumora-foveate: Invalid 'levels' parameter\n"},
        {"loops 0\n", "lumora-foveate: No frame to write: the parameter file sets loops to 0\n"},
        {"fixation_src file\n", "lumora-foveate: A valid fixation source filename was not specified\n"},
        {"input meteor2\n", "lumora-foveate: The Matrox Meteor-2 is not supported\n"},
        {"colour 3\n", "lumora-foveate: Unrecognized keyword on line 4: colour\n"},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.parameters = c.parameters;
        const Outcome result = Render(settings);
        EXPECT_EQ(result.status, 1) << c.parameters;
        EXPECT_EQ(result.err, c.message);
        EXPECT_FALSE(std::filesystem::exists(folder_.File("out.luv"))) << c.parameters;
    }
    const Outcome usage = RunProgram(folder_, {LUMORA_FOVEATE, "run.lmr"});
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.err.rfind("lumora-foveate: expected PARAMETER_FILE and OUTPUT\n\nUsage: lumora-foveate ", 0), 0u)
        << usage.err;
}

// A failure's reason stands on the line before its message, both on standard error, and neither on
// standard output, so that a log of either stream has the whole story. A damaged movie is warned of
// and rendered; --strict makes its damage such a reason.
TEST_F(FoveateToolTest, ReasonGoesWithItsMessageOnStandardError) {
    struct Case {
        const char* name;
        std::string parameters;
        std::vector<std::string> options;
        std::string reason;  // a part of the line before the message
        std::string message;
    } const cases[] = {
        {"NotAMovie", "input_filename notes.txt\n", {}, "notes.txt: Invalid data found when processing input",
         "lumora-foveate: Bad LUV signature\n"},
        {"DamagedMovieStrict", "input_filename movie.ts\n", {"--strict"},
         "movie.ts: the file ends inside a frame (cut short, or still being written); ",
         "; --strict refuses a damaged movie\nlumora-foveate: Bad LUV signature\n"},
        {"MissingMap", "resmap_filename absent.bmp\n", {}, "absent.bmp: ",
         "lumora-foveate: Could not load resolution map image\n"},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.parameters = c.parameters;
        settings.options = c.options;
        MakeInputs(settings);
        test::WriteFile(folder_ / "notes.txt", "These are notes, not a movie.\n");
        ASSERT_EQ(RunProgram(folder_, {LUMORA_LUVTOOL, "export", "movie.luv", "movie.ts"}).status, 0);
        Bytes movie = ReadBytes(folder_ / "movie.ts");
        test::CutInsideATransportPacket(movie);
        test::WriteBytes(folder_ / "movie.ts", movie);

        const Outcome result = RunProgram(folder_, Command(settings));
        EXPECT_EQ(result.status, 1) << c.name;
        const std::size_t reason = result.err.find(c.reason);
        EXPECT_NE(reason, std::string::npos) << c.name << ": " << result.err;
        EXPECT_TRUE(EndsWith(result.err, c.message)) << c.name << ": " << result.err;
        EXPECT_LT(reason, result.err.size() - c.message.size()) << result.err;
        EXPECT_EQ(result.out.find(c.reason), std::string::npos) << c.name << ": " << result.out;
        EXPECT_EQ(OtherFiles(folder_, {"movie.luv", "map.bmp", "run.lmr", "notes.txt", "movie.ts"}),
                  std::vector<std::string>{})
            << c.name;
    }
    Settings warned;
    warned.parameters = "input_filename movie.ts\nloops 1\n";
    MakeInputs(warned);  // the cut movie.ts stays
    const Outcome result = RunProgram(folder_, Command(warned));
    ASSERT_EQ(result.status, 0) << result.err;
    // The parameter file's names are completed with the current folder.
    const std::size_t finding =
        result.out.find("/movie.ts: the file ends inside a frame (cut short, or still being written); ");
    ASSERT_NE(finding, std::string::npos) << result.out;
    EXPECT_EQ(result.out.compare(result.out.rfind('\n', finding) + 1, 10, "Warning: /"), 0) << result.out;
    EXPECT_EQ(result.err, "");
}

// Output names and options that can't be written say which file and why, and leave nothing.
TEST_F(FoveateToolTest, RefusesOutputsItCannotWrite) {
    struct Case {
        std::string output;
        std::vector<std::string> options;
        int status;
        std::string message;  // a part of standard error
    } const cases[] = {
        {"out.xyz", {}, 1, "lumora-foveate: Could not write out.xyz: FFmpeg writes no container format with the extension .xyz (Invalid argument)\n"},
        {"locked/out.mp4", {}, 1, "lumora-foveate: Could not create a file beside locked/out.mp4: Permission denied\n"},
        {"run.lmr/out.luv", {}, 1, "lumora-foveate: Could not create a file beside run.lmr/out.luv: Not a directory\n"},
        {"out.webm", {"--lossless"}, 1, "lumora-foveate: Could not write out.webm losslessly: the webm container holds neither FFV1 nor H.264\n"},
        {"out.luv", {"--rate", "25"}, 2, "lumora-foveate: out.luv: a LUV movie keeps its frames raw"},
        {"out.mp4", {"--rate", "fast"}, 2, "lumora-foveate: option --rate: fast is not a frame rate N/D, N:D or a decimal number ("},
        {"out.mp4", {"--speed", "9"}, 2, "lumora-foveate: unknown option --speed\n"},
        {"out.mp4", {"--preset", "fastest"}, 2, "lumora-foveate: option --preset: fastest is not one of x264's presets: ultrafast, superfast, veryfast, faster, fast, medium, slow, slower, veryslow, placebo\n"},
        {"out.luv", {"--preset", "fast"}, 2, "lumora-foveate: out.luv: a LUV movie keeps its frames raw, without a frame rate or aspect; --rate, --aspect, --crf, --preset and --encoder-threads are for other containers\n"},
        {"out.mkv", {"--lossless", "--preset", "slow"}, 1, "lumora-foveate: Could not write out.mkv: a preset sets H.264's speed, and this matroska movie gets FFV1 (lossless)\n"},
    };
    std::filesystem::create_directory(folder_.File("locked"));
    std::filesystem::permissions(folder_.File("locked"), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    const bool root = ::geteuid() == 0;  // root writes into any folder
    for (const Case& c : cases) {
        if (root && c.output.starts_with("locked/")) continue;
        Settings settings;
        settings.output = c.output;
        settings.options = c.options;
        const Outcome result = Render(settings);
        EXPECT_EQ(result.status, c.status) << c.output;
        EXPECT_EQ(result.err.find(c.message), 0u) << result.err;
        EXPECT_EQ(OtherFiles(folder_, {"movie.luv", "map.bmp", "run.lmr", "locked"}), std::vector<std::string>{}) << c.output;
        EXPECT_TRUE(std::filesystem::is_empty(folder_.File("locked")));
    }
    std::filesystem::permissions(folder_.File("locked"), std::filesystem::perms::owner_all);
}

// Straight into a container gives what rendering to LUV and exporting that gives: the same planes
// for the lossless paths, and for H.264 the same movie, within 35 dB PSNR of the LUV frames at crf 18
// and 40 dB at crf 10 (this material has detail down to single pixels; measured 36.5 to 37.6 and
// 42.4 to 44.0 dB), 32 dB at crf 18 and preset ultrafast (measured 33.3 to 33.9 dB); at the
// parameter file's output_fps unless --rate says otherwise.
TEST_F(FoveateToolTest, WritesContainersAsLuvThenExportWould) {
    struct Case {
        std::string output;
        std::vector<std::string> options;
        std::string parameters;
        bool grey;
        std::string codec;
        std::string rate;  // as read back
        double least_psnr;  // 100: byte for byte
    } const cases[] = {
        {"out.mp4", {}, "output_fps 25\n", false, "h264", "25/1", 35},
        {"out.mkv", {"--lossless"}, "", false, "ffv1", "30/1", 100},
        {"out.mp4", {"--lossless", "--rate", "30000/1001"}, "output_fps 60\n", true, "h264", "30000/1001", 100},
        {"out.mov", {"--crf", "10", "--aspect", "4:3"}, "", true, "h264", "30/1", 40},
        {"out.mkv", {"--preset", "ultrafast", "--encoder-threads", "3"}, "", false, "h264", "30/1", 32},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.grey = c.grey;
        settings.frames = 4;
        settings.parameters = "loops 1\n" + c.parameters;
        ASSERT_EQ(Render(settings).status, 0);
        settings.output = c.output;
        settings.options = c.options;
        const Outcome result = RunProgram(folder_, Command(settings));
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(OtherFiles(folder_, {"movie.luv", "map.bmp", "run.lmr", "out.luv", c.output}),
                  std::vector<std::string>{});

        const auto luv_frames = Frames("out.luv");
        const TestMovie movie = ReadTestMovie(folder_.File(c.output));
        EXPECT_EQ(movie.codec, c.codec) << c.output;
        EXPECT_EQ(std::to_string(movie.rate_numerator) + "/" + std::to_string(movie.rate_denominator), c.rate);
        // A lossy movie holds limited-range video: imported back, it is in Lumora's colours again.
        auto shown = movie.frames;
        if (c.least_psnr < 100) {
            ASSERT_EQ(RunProgram(folder_, {LUMORA_LUVTOOL, "import", c.output, "back.luv"}).status, 0);
            shown = Frames("back.luv");
            std::filesystem::remove(folder_.File("back.luv"));
        }
        ASSERT_EQ(shown.size(), luv_frames.size()) << c.output;
        for (std::size_t f = 0; f < luv_frames.size(); ++f) {
            auto frame = shown[f];
            frame.resize(luv_frames[f].size());  // a grey movie may come back with neutral chroma
            if (c.least_psnr >= 100) {
                EXPECT_EQ(frame, luv_frames[f]) << c.output << " frame " << f;
            } else {
                EXPECT_GE(Psnr(luv_frames[f], frame), c.least_psnr) << c.output << " frame " << f;
            }
        }
        // The export from LUV writes the same movie.
        const std::string exported = "exported-" + c.output;
        std::vector<std::string> export_command{LUMORA_LUVTOOL, "export", "out.luv", exported};
        export_command.insert(export_command.end(), c.options.begin(), c.options.end());
        if (c.rate != "30/1" && std::find(c.options.begin(), c.options.end(), "--rate") == c.options.end()) {
            export_command.insert(export_command.end(), {"--rate", c.rate});
        }
        ASSERT_EQ(RunProgram(folder_, export_command).status, 0);
        EXPECT_EQ(ReadTestMovie(folder_.File(exported)).frames, movie.frames) << c.output;
        std::filesystem::remove(folder_.File(exported));
        std::filesystem::remove(folder_.File(c.output));
    }
}

// --gaze replaces the parameter file's fixation source and file for one run, so that one parameter
// file serves every recording.
TEST_F(FoveateToolTest, GazeOptionReplacesTheFixationFile) {
    std::ofstream(folder_.File("first.txt")) << "1 1\n";
    std::ofstream(folder_.File("second.txt")) << "30 5\n-10 40\n";
    MaskSettings masks;
    masks.pyramid_levels = 4;
    for (const std::string source : {"fixation_src file\nfixation_src_filename first.txt\n", "fixation_src cursor\n"}) {
        Settings settings;
        settings.parameters = "loops 1\npyramid_levels 4\n" + source;
        settings.options = {"--gaze", "second.txt"};
        const Outcome result = Render(settings);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.out.find("Reading the fixations from \"second.txt\" (--gaze)...\n"), std::string::npos);
        std::string bits_line;
        EXPECT_EQ(Frames("out.luv"), Expected(masks, 1, false, {{30, 5}, {-10, 40}}, &bits_line)) << source;
        EXPECT_TRUE(EndsWith(result.out, bits_line)) << result.out;
    }
}

// A tracker's recording at its own pace: each frame takes the latest sample at or before its time, the
// samples at --rate frames per second timed from the first sample or from --gaze-start.
TEST_F(FoveateToolTest, GazeSamplesGiveEachFrameTheLatestSampleBeforeIt) {
    // At 25 frames per second the frames fall at 1000, 1040, 1080 and 1120 ms of the tracker's clock.
    std::ofstream(folder_.File("samples.csv")) << "time_ms,x,y\n1000,5,6\n1010,7,8\n1039,9,10\n1040,11,12\n"
                                                  "1081,13,14\n1120,15,16\n";
    MaskSettings masks;
    masks.pyramid_levels = 4;
    Settings settings;
    settings.frames = 4;
    settings.parameters = "loops 1\npyramid_levels 4\n";
    settings.options = {"--gaze-samples", "samples.csv", "--rate", "25"};
    const Outcome result = Render(settings);
    ASSERT_EQ(result.status, 0) << result.err;
    std::string bits_line;
    EXPECT_EQ(Frames("out.luv"), Expected(masks, 1, false, {{5, 6}, {11, 12}, {11, 12}, {15, 16}}, &bits_line));
    EXPECT_TRUE(EndsWith(result.out, bits_line)) << result.out;

    // From 1010 ms the last frame would fall at 1130 ms, after the last sample.
    settings.options = {"--gaze-samples", "samples.csv", "--rate", "25", "--gaze-start", "1010"};
    const Outcome short_samples = RunProgram(folder_, Command(settings));
    EXPECT_NE(short_samples.status, 0);
    EXPECT_NE(short_samples.err.find("samples.csv:7: the samples end at 1120 ms, before the movie's last frame at "
                                     "1130 ms"),
              std::string::npos)
        << short_samples.err;
    EXPECT_EQ(OtherFiles(folder_, {"movie.luv", "map.bmp", "run.lmr", "samples.csv", "out.luv"}),
              std::vector<std::string>{});

    // The samples need a rate: a LUV movie has none of its own.
    settings.options = {"--gaze-samples", "samples.csv"};
    EXPECT_NE(RunProgram(folder_, Command(settings)).err.find("give --rate"), std::string::npos);
}

// SIGINT or SIGTERM during a long render stops it with a message, ends it as the signal would, and
// leaves no output and no temporary file, whatever the output's kind.
TEST_F(FoveateToolTest, StopSignalLeavesNothingBehind) {
    struct Case {
        std::string output;
        int signal;
        std::string message;
    } const cases[] = {
        {"out.luv", SIGINT, "lumora-foveate: Stopped by SIGINT after "},
        {"out.mp4", SIGTERM, "lumora-foveate: Stopped by SIGTERM after "},
    };
    for (const Case& c : cases) {
        Settings settings;
        settings.parameters = "loops 100000\n";  // far more frames than the test waits for
        settings.output = c.output;
        MakeInputs(settings);
        Process render(Command(settings), {.folder = folder_.path()});
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (render.Output().find("Frame 3 of") == std::string::npos && render.Running() &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The output under way, under a temporary name or none at all.
        EXPECT_GE(render.FilesOpenIn(folder_.path()), 1);
        render.Signal(c.signal);
        const Outcome result = render.Finish(std::chrono::seconds(60));
        EXPECT_FALSE(result.timed_out);
        EXPECT_NE(result.status, 0);
        EXPECT_EQ(result.err.find(c.message), 0u) << result.err;
        EXPECT_NE(result.err.find(" frames: " + c.output + " was not written\n"), std::string::npos) << result.err;
        EXPECT_EQ(OtherFiles(folder_, {"movie.luv", "map.bmp", "run.lmr"}), std::vector<std::string>{}) << c.output;
    }
}

// --threads takes a whole number from 1 to 8; anything else is refused before any work.
TEST_F(FoveateToolTest, RefusesAThreadCountOutOfRange) {
    const struct {
        std::vector<std::string> arguments;
        std::string first_line;
    } options[] = {
        {{"--threads"}, "lumora-foveate: option --threads needs a value\n"},
        {{"--threads", "0", "run.lmr", "out.luv"}, "lumora-foveate: option --threads: 0 is out of range 1 to 8\n"},
        {{"run.lmr", "out.luv", "--threads", "two"}, "lumora-foveate: option --threads: two is not a whole number\n"},
        {{"--threads", "2", "run.lmr"}, "lumora-foveate: expected PARAMETER_FILE and OUTPUT\n"},
    };
    for (const auto& c : options) {
        std::vector<std::string> command = {LUMORA_FOVEATE};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const Outcome wrong = RunProgram(folder_, command);
        EXPECT_EQ(wrong.status, 2) << c.arguments.back();
        EXPECT_EQ(wrong.err.rfind(c.first_line + "\nUsage: lumora-foveate [--stream] [--threads N] ", 0), 0u)
            << wrong.err;
        EXPECT_FALSE(std::filesystem::exists(folder_.File("out.luv")));
    }
}

// A movie large enough for its levels to be cut into bands: one thread and three give the frames
// and the bits of the engine run on one thread here.
TEST_F(FoveateToolTest, ThreadsChangeNoByteOfTheFramesOrTheBits) {
    Settings settings;
    settings.size = "640x480";
    settings.map = {"--size", "1280x960", "--kind", "normal", "--degrees", "80"};
    settings.parameters = "loops 1\nfull_vision_loss 1\nfull_vision_loss_average_frames 2\n";
    MaskSettings masks;
    std::string bits_line;
    for (const char* threads : {"1", "3"}) {
        settings.options = {"--threads", threads};
        const Outcome result = Render(settings);
        ASSERT_EQ(result.status, 0) << result.err;
        if (bits_line.empty()) {
            const auto expected = Expected(masks, 1, false, {{320, 240}}, &bits_line, true, 2);
            EXPECT_EQ(Frames("out.luv"), expected) << threads << " threads";
        } else {
            EXPECT_EQ(Frames("out.luv"), Frames("one.luv")) << threads << " threads";
        }
        EXPECT_TRUE(EndsWith(result.out, bits_line)) << result.out;
        std::filesystem::rename(folder_.File("out.luv"), folder_.File("one.luv"));
    }
}

}  // namespace
}  // namespace lumora
