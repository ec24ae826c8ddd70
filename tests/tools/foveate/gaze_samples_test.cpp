// A tracker's recording as the gaze of an offline render: which sample each output frame takes, and
// the recordings that cannot serve, each named by its line.
#include "tools/foveate/gaze_samples.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "tests/support/test_folder.h"

namespace lumora {
namespace {

using test::TestFolder;
using test::WriteFile;

constexpr Ratio k25Hz{25, 1};

std::vector<std::pair<int, int>> GazeOfFrames(const std::string& file, Ratio rate, std::optional<double> start,
                                              int frames) {
    GazeSamples samples(file);
    samples.Time(rate, start ? &*start : nullptr, frames);
    std::vector<std::pair<int, int>> gaze;
    for (int frame = 0; frame < frames; ++frame) {
        int x = -1;
        int y = -1;
        samples.At(frame, x, y);
        gaze.emplace_back(x, y);
    }
    return gaze;
}

struct CoverCase {
    const char* name;
    const char* text;
    std::optional<double> start;
    int frames;
    std::vector<std::pair<int, int>> expected;
};

TEST(GazeSamples, EachFrameTakesTheLatestSampleAtOrBeforeItsTime) {
    const CoverCase cases[] = {
        // Frames at 0, 40, 80 ms; a sample exactly at a frame's time is the frame's own.
        {"between frames", "0 1 1\n15 2 2\n40 3 3\n79 4 4\n80 5 5\n", std::nullopt, 3, {{1, 1}, {3, 3}, {5, 5}}},
        // Nothing arrived between 10 and 120 ms: the frames in the gap keep the last gaze.
        {"a gap", "0 1 1\n10 2 2\n120 3 3\n", std::nullopt, 4, {{1, 1}, {2, 2}, {2, 2}, {3, 3}}},
        // Timed from the first sample's time, whatever the tracker's clock started at.
        {"tracker clock", "5000 1 1\n5039.9 2 2\n5040 3 3\n", std::nullopt, 2, {{1, 1}, {3, 3}}},
        {"gaze start", "0 1 1\n20 2 2\n60 3 3\n", 20.0, 2, {{2, 2}, {3, 3}}},
        {"header, comments, commas, CRLF and rounding",
         "time_ms,x,y\r\n# calibrated\r\n\r\n0,10.4,20.6\r\n40,-3.6,7\r\n",
         std::nullopt,
         2,
         {{10, 21}, {-4, 7}}},
        {"extra columns", "0\t1\t2\t3.5\n40\t4\t5\t3.4\n", std::nullopt, 2, {{1, 2}, {4, 5}}},
    };
    for (const CoverCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        WriteFile(folder.File("gaze.txt"), c.text);
        EXPECT_EQ(GazeOfFrames(folder.File("gaze.txt"), k25Hz, c.start, c.frames), c.expected);
    }
}

struct FaultCase {
    const char* name;
    const char* text;
    std::optional<double> start;
    int frames;
    const char* message;  // after the file's name
};

TEST(GazeSamples, RecordingsThatCannotServeAreNamedByLineAndReason) {
    const FaultCase cases[] = {
        {"out of order", "0 1 1\n40 2 2\n# late\n30 3 3\n", std::nullopt, 1,
         ":4: the time 30 ms comes before the previous sample's 40 ms: samples must be in time order"},
        {"too short", "0 1 1\n40 2 2\n", std::nullopt, 3,
         ":2: the samples end at 40 ms, before the movie's last frame at 80 ms (frame 3 of 3)"},
        {"start before the first sample", "100 1 1\n200 2 2\n", 60.0, 1,
         ":1: the first sample is at 100 ms, after the first frame at 60 ms"},
        {"second line not a sample", "t x y\n0 1 1\nbad line\n", std::nullopt, 1,
         ":3: expected a time in milliseconds, x and y, found \"bad line\""},
        {"a missing coordinate", "0 1\n", std::nullopt, 1, ":1: expected a time in milliseconds, x and y"},
        {"not finite", "0 nan 1\n", std::nullopt, 1, ":1: the time, x and y must be finite numbers"},
        {"no position", "0 1e300 1\n", std::nullopt, 1, ":1: the gaze 1e+300, 1 is no position in movie pixels"},
        {"no sample", "# nothing\n", std::nullopt, 1, ": no gaze sample in the file"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::string file = folder.File("gaze.txt");
        WriteFile(file, c.text);
        try {
            GazeOfFrames(file, k25Hz, c.start, c.frames);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message().rfind(file + c.message, 0), 0u) << failure.message();
        }
    }
}

TEST(GazeSamples, AMissingFileOrRateIsRefused) {
    EXPECT_THROW(GazeSamples("/nonexistent/gaze.txt"), Failure);
    TestFolder folder;
    WriteFile(folder.File("gaze.txt"), "0 1 1\n");
    GazeSamples samples(folder.File("gaze.txt"));
    EXPECT_THROW(samples.Time(Ratio{}, nullptr, 1), Failure);
}

TEST(GazeSamples, OnlyARegularFileIsReadAndNothingElseWaits) {
    // A folder read as an empty recording, a FIFO held the open until a writer came and /dev/zero
    // was read for ever: each now fails as a file that does not open.
    TestFolder folder;
    std::filesystem::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);  // no writer: opening must not wait
    for (const std::string& file : {folder.File("absent.txt"), folder.File("folder"), folder.File("fifo"),
                                    std::string("/dev/zero")}) {
        try {
            GazeSamples samples(file);
            ADD_FAILURE() << file << " was read";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), "Could not open the gaze samples file \"" + file + "\" for reading");
        }
    }
}

}  // namespace
}  // namespace lumora
