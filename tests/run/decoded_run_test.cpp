// Whole runs of lumora over movies that are not LUV files: decoded as they play, in memory that
// does not grow with the movie's length, ended by a signal with every record kept.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "media/movie_encoder.h"
#include "tests/run/run_support.h"

namespace lumora {
namespace {

using namespace test;

// The most memory the process has held so far (VmHWM), in MiB; -1 when it can't be read.
long long PeakMemoryMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) / 1024;
    }
    return -1;
}

// Five minutes of 1080p at 2 frames per second, one flat colour: 600 frames that take 1.7 GiB
// decoded and a few hundred KB as H.264 (lossless, which writes the planes without converting them).
void WriteLongFlatMovie(const std::string& name) {
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    EncoderSettings settings;
    settings.rate = Ratio{2, 1};
    settings.preset = "ultrafast";
    settings.lossless = true;
    MovieEncoder encoder(name, kWidth, kHeight, false, settings);
    const std::vector<uint8_t> y(kWidth * kHeight, 90);
    const std::vector<uint8_t> u(kWidth / 2 * (kHeight / 2), 110);
    const std::vector<uint8_t> v(kWidth / 2 * (kHeight / 2), 150);
    for (int frame = 0; frame < 5 * 60 * 2; ++frame) encoder.WriteFrame(y.data(), u.data(), v.data());
    encoder.Finish();
}

TEST(DecodedRunTest, LongMovieIsDecodedAsItPlaysInBoundedMemoryAndSigtermKeepsTheRecords) {
    TestFolder folder;
    WriteLongFlatMovie(folder.File("long.mp4"));
    const Outcome map = RunProgram(folder, {LUMORA_MAPGEN, "map.bmp", "--size", "64x64", "--kind", "full"});
    ASSERT_EQ(map.status, 0) << map.err;
    WriteFile(folder.path() / "run.lmr", "input_filename long.mp4\nresmap_filename map.bmp\nloops 1\n");

    Process program({LUMORA_PROGRAM, "--timing-log", "timing.csv", "run.lmr"}, InFolder(folder.path(), Headless()));
    // Frames are being shown once the screen is set up.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (program.Running() && std::chrono::steady_clock::now() < give_up &&
           program.Output().find("Setting video mode") == std::string::npos) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long long peak_mib = PeakMemoryMiB(program.pid());
    program.Signal(SIGTERM);
    const Outcome run = program.Finish(std::chrono::seconds(60));

    ASSERT_EQ(run.status, 128 + SIGTERM) << run.out << run.err;
    EXPECT_NE(run.out.find("1920 X 1080, 12 bpp, 600 frames\n"), std::string::npos) << run.out;
    // Held whole, the movie would take 1.7 GiB; decoded as it plays, the run holds its read-ahead
    // ring and the engine's pyramids (under the sanitizers, their shadow memory too).
    EXPECT_GT(peak_mib, 0);
    EXPECT_LT(peak_mib, 1536) << "MiB at the peak";
    const std::optional<TimingSummaryFigures> summary = ParseTimingSummary(TimingSummaryLine(run.out));
    ASSERT_TRUE(summary) << run.out;
    EXPECT_GE(summary->decoder_late, 0) << "the line counts the refreshes the decoder was late for";
    EXPECT_GT(summary->startup_s, 0) << run.out;
    const std::vector<TimingRow> rows = ReadTimingLog(folder.path() / "timing.csv");
    ASSERT_GE(rows.size(), 1u);
    EXPECT_EQ(static_cast<long long>(rows.size()), summary->frames);
    long long late = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        late += rows[i].movie_late ? 1 : 0;
        // Nothing is skipped: each frame shows the movie frame before it or the next one.
        if (i > 0) {
            EXPECT_LE(rows[i].movie_frame - rows[i - 1].movie_frame, 1) << i;
        }
    }
    EXPECT_EQ(late, summary->decoder_late);
}

}  // namespace
}  // namespace lumora
