// Runs lumora-foveate on movies made by luvtool and maps made by mapgen, and checks its output
// against the engine run in this process over the same frames and fixations.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/frame_stepper.h"
#include "base/log_file.h"
#include "engine/frame_foveation.h"
#include "engine/mask_set_holder.h"
#include "engine/plane_pyramids.h"
#include "engine/resolution_map.h"
#include "files/luv.h"
#include "tests/support/process.h"
#include "tests/support/test_folder.h"

namespace lumora {
namespace {

using test::Outcome;
using test::ReadBytes;
using test::RunProcess;
using test::TestFolder;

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
    std::vector<std::string> options;  // before the parameter file
};

class FoveateToolTest : public ::testing::Test {
protected:
    // Makes the movie, the map and the parameter file; returns the renderer's result.
    Outcome Render(const Settings& settings) {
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
        std::vector<std::string> command = {LUMORA_FOVEATE};
        command.insert(command.end(), settings.options.begin(), settings.options.end());
        command.insert(command.end(), {"run.lmr", "out.luv"});
        return RunProgram(folder_, command);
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
        FrameFoveation foveation(PyramidsOf(pyramids), masks.set(), settings);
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
    EXPECT_EQ(usage.err.rfind("Usage: lumora-foveate [--threads N] PARAMETER_FILE OUTPUT.luv\n", 0), 0u);
    const struct {
        std::vector<std::string> arguments;
        std::string first_line;
    } options[] = {
        {{"--threads"}, "lumora-foveate: The option --threads needs a whole number from 1 to 8\n"},
        {{"--threads", "0", "run.lmr", "out.luv"},
         "lumora-foveate: The option --threads needs a whole number from 1 to 8, not \"0\"\n"},
        {{"--threads", "two", "run.lmr", "out.luv"},
         "lumora-foveate: The option --threads needs a whole number from 1 to 8, not \"two\"\n"},
        {{"--threads", "2", "run.lmr"}, ""},
    };
    for (const auto& c : options) {
        std::vector<std::string> command = {LUMORA_FOVEATE};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const Outcome wrong = RunProgram(folder_, command);
        EXPECT_EQ(wrong.status, 2) << c.arguments.back();
        EXPECT_EQ(wrong.err.rfind(c.first_line + "Usage: lumora-foveate [--threads N] PARAMETER_FILE OUTPUT.luv\n", 0),
                  0u)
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
