/*
 * Runs the example Python scripts against `FixationSource`. A client sends the lines of a recorded
 * file to the network source's port, and a writer leaves a file that the file source plays back.
 * The tests are only compiled when `LUMORA_PYTHON` is defined. Without it, `SetUp` skips the
 * fixture. `SetUp` writes the recorded file with two usable lines and one line of text.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fixation/fixation_source.h"
#include "tests/fixation/test_support.h"
#include "tests/support/process.h"

namespace lumora {
namespace {

using test::Process;
using test::RunProcess;
using test::UnusedPort;

constexpr VideoGeometry kScreen{640, 480, 160, 120, 480, 360};

FixationSettings Settings(FixationKind kind) {
    FixationSettings settings;
    settings.kind = kind;
    settings.movie_width = 320;
    settings.movie_height = 240;
    return settings;
}

class ExampleScripts : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef LUMORA_PYTHON
        GTEST_SKIP() << "no Python interpreter was found at configure time";
#endif
        // The second line has only two numbers and is still a fixation; the third line is not a
        // fixation.
        std::ofstream(recorded_) << "10 20 3\n-30 40\nnot a fixation\n";
    }

    // The two fixations of the recorded file, one per query.
    static void ExpectTheRecordedFixations(FixationSource& source) {
        // File and network positions are passed through unchanged; the video rectangle does not
        // rescale them.
        source.Query(kScreen, 0, 0);
        EXPECT_EQ(source.x(), 10);
        EXPECT_EQ(source.y(), 20);
        source.Query(kScreen, 0, 0);
        EXPECT_EQ(source.x(), -30);
        EXPECT_EQ(source.y(), 40);
    }

    test::TestFolder dir_;
    // `dir_` is declared first, so it is built before this initialiser asks it for a path.
    std::string recorded_ = dir_.File("recorded.txt");
    LogFile log_;
    test::RecordingCursor cursor_;
};

#ifdef LUMORA_PYTHON
TEST_F(ExampleScripts, TheClientSendsTheLinesOfAFile) {
    const std::uint16_t port = UnusedPort();
    // The client starts before the source is created below, so it is given time to connect.
    Process client({LUMORA_PYTHON, LUMORA_EXAMPLES "/fixation_client.py", "--port", std::to_string(port), "--file",
                    recorded_, "--rate", "1000", "--connect-timeout", "30"});
    FixationSettings settings = Settings(FixationKind::Network);
    settings.network_port = std::to_string(port);
    {
        // A frame takes the newest sample that has arrived, so a query that comes late may skip the
        // first line; the last line is always seen before the end of the connection.
        FixationSource source(settings, log_, cursor_);
        std::vector<std::pair<std::int32_t, std::int32_t>> seen;
        std::string failure;
        // `FailureOf` returns "(no failure)" when the query throws nothing, so the loop gathers
        // positions until the connection ends.
        while ((failure = test::FailureOf([&] { source.Query(kScreen, 0, 0); })) == "(no failure)") {
            seen.emplace_back(source.x(), source.y());
        }
        EXPECT_EQ(failure, "The client has terminated the connection");
        const decltype(seen) both{{10, 20}, {-30, 40}};
        const decltype(seen) last{{-30, 40}};
        EXPECT_TRUE(seen == both || seen == last) << seen.size() << " fixations";
    }
    // The source's scope has closed, so its end of the connection is gone before the client's exit
    // status is read.
    const test::Outcome ended = client.Finish();
    EXPECT_EQ(ended.status, 0) << ended.err;
}

TEST_F(ExampleScripts, TheWriterLeavesAFileTheSourcePlaysBack) {
    const std::string fixations = dir_.File("fixations.txt");
    const test::Outcome written =
        RunProcess({LUMORA_PYTHON, LUMORA_EXAMPLES "/fixation_writer.py", fixations, "--from", recorded_, "--once"});
    ASSERT_EQ(written.status, 0) << written.err;
    FixationSettings settings = Settings(FixationKind::File);
    settings.file_name = fixations;
    FixationSource source(settings, log_, cursor_);
    // Two rounds show that playback starts again at the top of the file after the last line.
    for (int round = 0; round < 2; ++round) ExpectTheRecordedFixations(source);

    // Rewriting its single line, it is read afresh every time.
    const test::Outcome rewritten = RunProcess({LUMORA_PYTHON, LUMORA_EXAMPLES "/fixation_writer.py", fixations,
                                                "--path", "--movie", "320x240", "--count", "1", "--rate", "1000"});
    ASSERT_EQ(rewritten.status, 0) << rewritten.err;
    source.Query(kScreen, 0, 0);
    const std::int32_t x = source.x();
    const std::int32_t y = source.y();
    // The position must differ from the last value played back from the recorded lines.
    EXPECT_NE(x, -30);
    source.Query(kScreen, 0, 0);
    // With one line in the file, every later query gives the same position.
    EXPECT_EQ(source.x(), x);
    EXPECT_EQ(source.y(), y);
}
#endif

}  // namespace
}  // namespace lumora
