// Whole runs of lumora with --gaze against the simulated trackers of examples/trackers/ (the LSL one
// through the stand-in library), without a screen: the timing record follows each tracker's path,
// and outages keep the run going or end it as they should.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/run/run_support.h"
#include "tests/support/simulated_tracker.h"

namespace lumora {
namespace {

using namespace test;

constexpr SimulatedProtocol kProtocols[] = {SimulatedProtocol::Pupil, SimulatedProtocol::OpenGaze,
                                            SimulatedProtocol::Lsl};

class TrackerRunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(RunProgram(folder_, {LUMORA_LUVTOOL, "synth", "movie.luv", "--size", "320x240", "--frames", "4"})
                      .status,
                  0);
        ASSERT_EQ(
            RunProgram(folder_, {LUMORA_MAPGEN, "map.bmp", "--size", "128x96", "--kind", "normal", "--degrees", "16"})
                .status,
            0);
        // The movie stretched over the whole 640 x 480 screen, as the trackers' fractions are of the
        // screen; the parameter file's own source (the cursor) is replaced by --gaze.
        WriteFile(folder_ / "run.lmr",
                  "input_filename movie.luv\nresmap_filename map.bmp\npyramid_levels 3\nregion_width 8\n"
                  "region_height 8\nvideo_width 640\nvideo_height 480\nvideo_x1 0\nvideo_y1 0\nvideo_x2 640\n"
                  "video_y2 480\noutput_fps 60\nloops 1000000\nfixation_src cursor\n"
                  "fixation_log_filename fixations.txt\n");
    }

    std::unique_ptr<SimulatedTracker> Start(SimulatedProtocol protocol, std::vector<std::string> options,
                                            const std::string& address_options = "") {
        return std::make_unique<SimulatedTracker>(protocol, LUMORA_TRACKERS, (folder_ / "gaze.feed").string(),
                                                  LUMORA_LSL_STANDIN, std::move(options), address_options);
    }

    std::unique_ptr<Process> Lumora(const std::string& address) {
        Environment environment = Headless();
        environment["LUMORA_LSL_STANDIN_FEED"] = (folder_ / "gaze.feed").string();
        return std::make_unique<Process>(
            std::vector<std::string>{LUMORA_PROGRAM, "--gaze", address, "--timing-log", "timing.csv", "run.lmr"},
            InFolder(folder_.path(), environment));
    }

    // Lets the run go on for `seconds` (or until it ends by itself), then asks it to stop as
    // SIGTERM does.
    static Outcome RunFor(Process& program, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (program.Running() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        program.Signal(SIGTERM);
        return program.Finish(std::chrono::seconds(60));
    }

    // The fixation log holds one record per frame, the frame's gaze, as the timing record does.
    void ExpectFixationLogMatches(const std::vector<TimingRow>& rows) {
        std::string expected;
        for (const TimingRow& row : rows) expected += FixationRecord(row.gaze_x, row.gaze_y);
        EXPECT_EQ(ReadFile(folder_ / "fixations.txt"), expected);
    }

    TestFolder folder_;
};

TEST_F(TrackerRunTest, TimingRecordFollowsTheNewestValidSampleOfEachTracker) {
    for (const SimulatedProtocol protocol : kProtocols) {
        SCOPED_TRACE(NameOf(protocol));
        // Every fifth sample is invalid and lies off the path: no row may show one.
        auto tracker = Start(protocol, {"--rate", "1000", "--invalid-every", "5"});
        auto program = Lumora(tracker->address());
        const Outcome run = RunFor(*program, 4);
        ASSERT_EQ(run.status, 128 + SIGTERM) << run.out << run.err;
        EXPECT_NE(run.out.find("Connected to the "), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("the last gaze is kept"), std::string::npos) << run.out;

        const std::vector<TimingRow> rows = ReadTimingLog(folder_ / "timing.csv");
        int with_sample = 0;
        for (const TimingRow& row : rows) {
            if (!row.has_tracker_time) {
                EXPECT_EQ(row.sample_us, 0) << row.frame;  // still the movie's centre
                continue;
            }
            ++with_sample;
            double x = 0;
            double y = 0;
            PathPoint(row.tracker_time, x, y);
            EXPECT_NEAR(row.gaze_x, MoviePixel(x, 640, 320), 1) << row.frame;
            EXPECT_NEAR(row.gaze_y, MoviePixel(y, 480, 240), 1) << row.frame;
            // Sent before it arrived, and arrived before the frame's work ended; the newest: sent
            // within a few frames of that frame's start.
            const long long sent_us = std::llround(row.tracker_time * 1e6);
            EXPECT_LE(sent_us, row.sample_us) << row.frame;
            EXPECT_LE(row.sample_us, row.work_end_us) << row.frame;
            EXPECT_LT(row.work_start_us - sent_us, 100'000) << row.frame;
        }
        EXPECT_GT(with_sample, 60);
        EXPECT_GT(with_sample, static_cast<int>(rows.size()) * 3 / 4);
        ExpectFixationLogMatches(rows);
    }
}

TEST_F(TrackerRunTest, OutagesKeepTheRunGoingWithAWarningUntilTheTimeout) {
    struct Case {
        SimulatedProtocol protocol;
        std::vector<std::string> outage;
        std::string address_options;
        bool ends_by_itself;
    } const cases[] = {
        // The outages begin once the program has loaded its movie and connected.
        {SimulatedProtocol::Pupil, {"--silence", "3,3"}, "", false},
        {SimulatedProtocol::OpenGaze, {"--drop", "3,2"}, "", false},
        {SimulatedProtocol::Lsl, {"--silence", "3,3"}, "", false},
        {SimulatedProtocol::Pupil, {"--vanish", "3"}, "timeout=2", true},
        {SimulatedProtocol::OpenGaze, {"--vanish", "3"}, "timeout=2", true},
        {SimulatedProtocol::Lsl, {"--vanish", "3"}, "timeout=2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(NameOf(c.protocol)) + " " + c.outage[0]);
        std::vector<std::string> options = {"--rate", "1000"};
        options.insert(options.end(), c.outage.begin(), c.outage.end());
        auto tracker = Start(c.protocol, options, c.address_options);
        auto program = Lumora(tracker->address());
        const Outcome run = RunFor(*program, c.ends_by_itself ? 30 : 8.5);
        // "Warning: HH:MM:SS.mmm: the ... tracker ... the last gaze is kept while it reconnects, ..."
        const std::size_t warning = run.out.find("the last gaze is kept while it reconnects");
        ASSERT_NE(warning, std::string::npos) << run.out;
        const std::size_t line = run.out.rfind('\n', warning) + 1;
        int hours = -1;
        int minutes = -1;
        double seconds = -1;
        EXPECT_EQ(std::sscanf(run.out.c_str() + line, "Warning: %d:%d:%lf: the ", &hours, &minutes, &seconds), 3)
            << run.out.substr(line, warning - line);
        const std::vector<TimingRow> rows = ReadTimingLog(folder_ / "timing.csv");
        ExpectFixationLogMatches(rows);
        if (c.ends_by_itself) {
            EXPECT_EQ(run.status, 255) << run.out << run.err;
            EXPECT_EQ(LastLine(run.out).rfind("Exception: The gaze tracker did not come back within 2 s: the ", 0), 0u)
                << run.out;
            continue;
        }
        // Stopped by the test, after the tracker came back: frames went on during the outage,
        // keeping the last sample, and took new ones after it.
        EXPECT_EQ(run.status, 128 + SIGTERM) << run.out << run.err;
        EXPECT_NE(run.out.find(" is back after ", warning), std::string::npos) << run.out;
        std::size_t kept = 0;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            if (rows[i].sample_us != 0 && rows[i].sample_us == rows[i - 1].sample_us) ++kept;
        }
        EXPECT_GT(kept, 60u);  // two seconds and more at 60 frames per second
        ASSERT_FALSE(rows.empty());
        EXPECT_GT(rows.back().sample_us, rows.back().work_start_us - 100'000);
    }
}

}  // namespace
}  // namespace lumora
