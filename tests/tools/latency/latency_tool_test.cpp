// lumora-latency from outside: its command line, its failures, and whole measurements against the
// lumora program on a private Xvfb with the sdl display.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/run/run_support.h"
#include "tests/support/private_x_server.h"
#include "tools/latency/latency_statistics.h"

namespace lumora {
namespace {

using namespace test;

// Runs the lumora-latency binary with the given arguments after its name and the given changes to
// the environment, and returns its exit status and output. The run is allowed 90 seconds, which is
// enough for a whole measurement.
Outcome Latency(const std::vector<std::string>& arguments, Environment environment = {}) {
    std::vector<std::string> command{LUMORA_LATENCY};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProcess(command, {.environment = std::move(environment)}, std::chrono::seconds(90));
}

// Help exits 0 and names every option. A command line the tool can't follow exits 2 before
// anything is measured, so none of these runs needs an X display or a lumora.
TEST(LatencyTool, HelpAndWrongCommandLines) {
    const Outcome help = Latency({"--help"});
    EXPECT_EQ(help.status, 0);
    // Each of these strings must appear somewhere in the help text. The check is a substring
    // search, so the order and layout of the help are free.
    for (const char* text : {"--port", "--host", "--a X,Y", "--b X,Y", "--probe X,Y", "--movie", "--switches",
                             "--stream HZ", "--hold", "--timeout", "--pupil SURFACE", "stop-and-wait", "--constant",
                             "--kind tunnel", "full_vision_loss_average_frames 0", "Exit status"}) {
        EXPECT_NE(help.out.find(text), std::string::npos) << text;
    }
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // Among the cases, two points that are the same are refused, and so is --hold without
    // --stream. A plain argument such as 160,240 is taken for an unexpected argument, not for a
    // point.
    const Case cases[] = {
        {{"--frobnicate"}, "lumora-latency: unknown option --frobnicate\n"},
        {{"--port"}, "option --port needs a value"},
        {{"--port", "0"}, "option --port: 0 is out of range 1 to 65535"},
        {{"--port", "7480x"}, "option --port: 7480x is not a whole number"},
        {{"--a", "160"}, "option --a: 160 is not a point X,Y"},
        {{"--b", "1,2,3"}, "option --b: 1,2,3 is not a point"},
        {{"--probe", ",5"}, "option --probe: ,5 is not a point"},
        {{"--movie", "640"}, "option --movie: 640 is not a size WxH"},
        {{"--switches", "0"}, "option --switches: 0 is out of range 1 to 1000000"},
        {{"--stream", "10001"}, "option --stream: 10001 is out of range 1 to 10000"},
        {{"160,240"}, "unexpected argument 160,240"},
        {{"--a", "5,5", "--b", "5,5"}, "the same point"},
        {{"--hold", "100"}, "--hold goes with --stream"},
        {{"--pupil"}, "option --pupil needs a value"},
    };
    for (const Case& c : cases) {
        const Outcome result = Latency(c.arguments);
        // Status 2 marks a command-line error. The failures of a run, tested below, exit 1
        // instead.
        EXPECT_EQ(result.status, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST(LatencyTool, WithoutAnXDisplayFails) {
    // A nullopt value removes DISPLAY from the child's environment. The tool then fails as a run,
    // with status 1, not as a command line.
    const Outcome result = Latency({"--port", std::to_string(FreePort())}, {{"DISPLAY", std::nullopt}});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("no X display"), std::string::npos) << result.err;
}

// The median of an even count is the mean of the two middle values: for 4, 1, 3, 2 it is (2 + 3) /
// 2 = 2.5. The 95th percentile is the value at nearest rank ceil(0.95 n). For n = 4 that is
// ceil(3.8) = 4, the 4th smallest, 4. For n = 21 it is ceil(19.95) = 20, which gives 20.
TEST(LatencyStatistics, MedianNearestRank95thPercentileAndMaximum) {
    std::vector<double> twenty;
    // The values go in from 20 down to 1, so Summarise has to order them itself. For twenty, the
    // median is (10 + 11) / 2 = 10.5.
    for (int i = 20; i >= 1; --i) twenty.push_back(i);
    std::vector<double> twenty_one = twenty;
    twenty_one.push_back(21);
    struct Case {
        std::vector<double> values;
        double median, percentile_95, maximum;
    };
    const Case cases[] = {
        {{7.5}, 7.5, 7.5, 7.5},
        {{3, 1, 2}, 2, 3, 3},
        {{4, 1, 3, 2}, 2.5, 4, 4},
        {twenty, 10.5, 19, 20},      // 95 % of 20 is exactly the 19th
        {twenty_one, 11, 20, 21},    // 95 % of 21 is 19.95: the 20th
    };
    for (const Case& c : cases) {
        const LatencySummary summary = Summarise(c.values);
        EXPECT_EQ(summary.median, c.median) << c.values.size();
        EXPECT_EQ(summary.percentile_95, c.percentile_95) << c.values.size();
        EXPECT_EQ(summary.maximum, c.maximum) << c.values.size();
    }
}

// True once something listens on the port: it can no longer be bound. (A test connection would
// itself become lumora's one client.)
bool Listening(int port) {
    // A fresh socket tries to bind the port on every address. The bind fails with EADDRINUSE once
    // lumora holds the port, and a bind that succeeds is released again by the close below.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // Only EADDRINUSE counts as taken. Any other failure of bind reads as "not listening", and the
    // waiting loops then keep polling until their own time limit.
    const bool taken = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno == EADDRINUSE;
    ::close(probe);
    return taken;
}

// The material of the tool's help at a small size: a constant bright 160 x 120 movie centred on a
// 320 x 240 screen, a tunnel 12 pixels wide around the gaze, grey 128 outside. A (40, 60) and B
// (120, 60) lie 80 pixels apart; the default probe has to find A on the screen at (120, 120).
class LatencyToolRunTest : public ::testing::Test {
protected:
    // SetUp makes a two-frame constant movie and a 320 x 240 tunnel map with the tools, then picks
    // a free port. It then writes lumora's configuration so that lumora takes its fixations from
    // the network on that port.
    void SetUp() override {
        if (server_.display().empty()) GTEST_SKIP() << "Xvfb, xwd or xdotool is missing, or Xvfb did not start";
        ASSERT_EQ(RunProgram(folder_, {LUMORA_LUVTOOL, "synth", "bright.luv", "--size", "160x120", "--frames", "2",
                                       "--constant", "235"})
                      .status,
                  0);
        ASSERT_EQ(RunProgram(folder_, {LUMORA_MAPGEN, "tunnel.bmp", "--size", "320x240", "--kind", "tunnel",
                                       "--degrees", "80", "--radius", "3"})
                      .status,
                  0);
        // The port is chosen before the configuration is written, because the file names it.
        // Listening and the tool's --port then use the same port_.
        port_ = FreePort();
        WriteFile(folder_ / "latency.lmr",
                  "input_filename bright.luv\nresmap_filename tunnel.bmp\npyramid_levels 4\nvideo_width 320\n"
                  "video_height 240\nfull_vision_loss 1\nfull_vision_loss_average_frames 0\ntext 0\ncursor 0\n"
                  "fixation_src network\nfixation_src_network_port " +
                      std::to_string(port_) + "\n");
    }

    // Runs the tool against a lumora that waits for it; the tool's outcome.
    Outcome Measure(const std::vector<std::string>& mode) {
        // Measure starts lumora first and waits for it to listen, so the tool connects at once.
        // The environment selects the sdl display on the private X server.
        Process program({LUMORA_PROGRAM, "--no-error-box", "latency.lmr"},
                        InFolder(folder_.path(), {{"DISPLAY", server_.display()}, {"LUMORA_DISPLAY", "sdl"}}));
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The loop polls every 20 ms and gives up after 60 s. It also stops as soon as lumora
        // exits, so a lumora that fails to start does not hold the test for the full minute; the
        // tool's own failure then shows.
        while (!Listening(port_) && program.Running() && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::vector<std::string> arguments{"--port", std::to_string(port_), "--movie", "160x120", "--a", "40,60",
                                           "--b", "120,60"};
        arguments.insert(arguments.end(), mode.begin(), mode.end());
        // The movie size and points match the movie that SetUp made. With the movie centred, A at
        // (40, 60) lands at (40 + 80, 60 + 60) = (120, 120) on the screen.
        const Outcome measured = Latency(arguments, {{"DISPLAY", server_.display()}});
        // The run ends with the connection.
        const Outcome run = program.Finish(std::chrono::seconds(60));
        // lumora is expected to end with status 255 once the tool's connection has closed.
        EXPECT_EQ(run.status, 255) << run.out << run.err;
        return measured;
    }

    // The X screen is 320 x 240, the same as video_width and video_height in the configuration, so
    // the movie's offset on the screen is (80, 60).
    PrivateXServer server_{320, 240};
    TestFolder folder_;
    int port_ = 0;
};

TEST_F(LatencyToolRunTest, StopAndWaitSeesEverySwitch) {
    const Outcome result = Measure({"--switches", "10"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // The default probe is where A falls on the screen: (40 + 80, 60 + 60).
    EXPECT_NE(result.out.find("probe (120, 120) of the 320 x 240 screen"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("stop-and-wait: 10 switches, 10 seen\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("send-to-pixel latency: median "), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("every switch was seen\n"), std::string::npos) << result.out;
}

TEST_F(LatencyToolRunTest, StreamAtAThousandHertzSeesEverySwitch) {
    // The tool streams points at 1000 Hz and holds each point for 200 ms, over 5 switches.
    const Outcome result = Measure({"--stream", "1000", "--switches", "5", "--hold", "200"});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("stream at 1000 Hz, each point held 200 ms: 5 switches, 5 seen\n"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("every switch was seen\n"), std::string::npos) << result.out;
}

// The tool started first keeps trying to connect, and says so on a line that reaches its output
// file at once; once lumora listens it measures as usual.
TEST_F(LatencyToolRunTest, StartedBeforeLumoraItWaitsAndStillMeasures) {
    // The tool is given a 60000 ms connection timeout. It has to outlast the wait below and
    // lumora's start-up after it.
    Process tool({LUMORA_LATENCY, "--port", std::to_string(port_), "--movie", "160x120", "--a", "40,60", "--b",
                  "120,60", "--switches", "5", "--timeout", "60000"},
                 {.environment = {{"DISPLAY", server_.display()}}});
    const std::string waiting = "waiting for lumora to listen at 127.0.0.1 port " + std::to_string(port_) +
                                " (up to 60000 ms)...\n";
    // The test waits up to 30 s for the waiting line in the tool's output. Finding it mid-run
    // shows that the line is written at once and not held in a buffer until the tool exits.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tool.Output().find(waiting) == std::string::npos && tool.Running() &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(tool.Output().find(waiting), std::string::npos) << tool.Output() << tool.Errors();
    // This checks that nothing listens yet, so the tool's waiting really comes before lumora.
    ASSERT_FALSE(Listening(port_)) << "lumora is not started yet";
    // The pause lets some of the tool's connection attempts fail before lumora starts.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Process program({LUMORA_PROGRAM, "--no-error-box", "latency.lmr"},
                    InFolder(folder_.path(), {{"DISPLAY", server_.display()}, {"LUMORA_DISPLAY", "sdl"}}));
    // The tool gets 120 s because its run now includes lumora's start-up.
    const Outcome measured = tool.Finish(std::chrono::seconds(120));
    EXPECT_EQ(measured.status, 0) << measured.out << measured.err;
    EXPECT_NE(measured.out.find("stop-and-wait: 5 switches, 5 seen\n"), std::string::npos) << measured.out;
    const Outcome run = program.Finish(std::chrono::seconds(60));
    EXPECT_EQ(run.status, 255) << run.out << run.err;
}

// The Pupil path: the tool is the tracker lumora subscribes to. A and B lie off the movie's middle
// row, so that only the movie's centring on the screen and the surface's y from the bottom bring them
// to the pixels the probe watches. When the tool has ended, lumora keeps the last gaze for the
// source's timeout and then ends.
TEST_F(LatencyToolRunTest, ThroughThePupilPathStopAndWaitSeesEverySwitch) {
    // Here the tool listens and lumora connects, which is the reverse of Measure, so the tool is
    // started first.
    const std::string port = std::to_string(port_);
    Process tool({LUMORA_LATENCY, "--pupil", "screen", "--port", port, "--movie", "160x120", "--a", "40,20", "--b",
                  "120,100", "--switches", "10"},
                 {.environment = {{"DISPLAY", server_.display()}}});
    // The text is matched only up to the publisher's port, which the tool chooses itself.
    const std::string serving = "a Pupil Core tracker at 127.0.0.1 port " + port + " (publisher on port ";
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (tool.Output().find(serving) == std::string::npos && tool.Running() &&
           std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_NE(tool.Output().find(serving), std::string::npos) << tool.Output() << tool.Errors();

    // timeout=2 in the gaze address is the 2 s that lumora reports at the end, once the tool has
    // gone.
    Process program({LUMORA_PROGRAM, "--no-error-box", "--gaze", "pupil://127.0.0.1:" + port + "/screen?timeout=2",
                     "latency.lmr"},
                    InFolder(folder_.path(), {{"DISPLAY", server_.display()}, {"LUMORA_DISPLAY", "sdl"}}));
    const Outcome measured = tool.Finish(std::chrono::seconds(120));
    EXPECT_EQ(measured.status, 0) << measured.out << measured.err;
    // The probe is A's place on the screen: (40 + 80, 20 + 60) = (120, 80). It differs from the
    // default (120, 120) of the network path because A lies 40 rows above the movie's middle.
    EXPECT_NE(measured.out.find("probe (120, 80) of the 320 x 240 screen"), std::string::npos) << measured.out;
    EXPECT_NE(measured.out.find("stop-and-wait: 10 switches, 10 seen\n"), std::string::npos) << measured.out;
    EXPECT_NE(measured.out.find("every switch was seen\n"), std::string::npos) << measured.out;
    const Outcome run = program.Finish(std::chrono::seconds(60));
    EXPECT_EQ(run.status, 255) << run.out << run.err;
    // The message is searched in the output and the errors together, so it may come on either
    // stream.
    EXPECT_NE((run.out + run.err).find("did not come back within 2 s"), std::string::npos) << run.out << run.err;
}

// No lumora is started in this test, so port_ has no listener. Each case then fails as a run.
TEST_F(LatencyToolRunTest, FailsWhenNothingListensOrTheProbeIsOffTheScreen) {
    const int taken = FreePort();
    // A bound, listening socket on loopback holds the taken port, so the tool's Pupil mode cannot
    // listen there. SOCK_CLOEXEC keeps the socket out of the tool processes started below.
    const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(taken));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // In the second case x = 320 is one past the last column of a screen that is 320 wide, so the
    // probe is outside it.
    const Case cases[] = {
        // Refused until the time-out runs out.
        {{"--port", std::to_string(port_), "--probe", "10,10", "--timeout", "300"},
         "cannot connect to 127.0.0.1 port " + std::to_string(port_) + ": Connection refused (tried for 300 ms)"},
        {{"--port", std::to_string(port_), "--probe", "320,0"}, "the probe (320, 0) is outside the 320 x 240 screen"},
        // The tracker's port is held by another program.
        {{"--pupil", "screen", "--port", std::to_string(taken), "--probe", "10,10"},
         "cannot listen on 127.0.0.1 port " + std::to_string(taken) + ": Address already in use"},
    };
    for (const Case& c : cases) {
        const Outcome result = Latency(c.arguments, {{"DISPLAY", server_.display()}});
        // Each of these is a failure of the run, so the status is 1 and not the command line's 2.
        EXPECT_EQ(result.status, 1) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    ::close(holder);
}

}  // namespace
}  // namespace lumora
