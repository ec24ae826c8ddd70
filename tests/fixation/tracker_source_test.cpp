// The eye-tracker sources of --gaze: the address grammar, each protocol's messages, and whole
// sources against the simulated trackers of examples/trackers/ (the LSL one through the stand-in
// library) at 1000 samples per second, with silences, drops and trackers that never come back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

#include "fixation/fixation_drivers.h"
#include "fixation/fixation_source.h"
#include "fixation/open_gaze_link.h"
#include "fixation/pupil_link.h"
#include "tests/fixation/test_support.h"
#include "tests/support/simulated_tracker.h"

namespace lumora {
namespace {

using test::SimulatedProtocol;

TEST(GazeSourceAddress, ReadsEachFormWithItsDefaultsAndOptions) {
    // The surface name is percent-decoded, options follow '?', and the timeout is 10 s when it is
    // not given.
    const GazeSourceAddress pupil = ParseGazeSource("pupil://tracker.lab:50021/main%20screen?confidence=0.8");
    EXPECT_EQ(pupil.protocol, TrackerProtocol::PupilCore);
    EXPECT_EQ(pupil.host, "tracker.lab");
    EXPECT_EQ(pupil.port, 50021);
    EXPECT_EQ(pupil.surface, "main screen");
    EXPECT_EQ(pupil.minimum_confidence, 0.8);
    EXPECT_EQ(pupil.timeout_seconds, 10.0);
    // The scheme is matched without regard to case. Without a port, Pupil uses 50020 and Open Gaze
    // uses 4242.
    EXPECT_EQ(ParseGazeSource("PUPIL://10.0.0.2/s").port, 50020);

    const GazeSourceAddress open_gaze = ParseGazeSource("opengaze://127.0.0.1?timeout=2.5");
    EXPECT_EQ(open_gaze.protocol, TrackerProtocol::OpenGaze);
    EXPECT_EQ(open_gaze.port, 4242);
    EXPECT_EQ(open_gaze.timeout_seconds, 2.5);

    // An empty LSL address selects a stream of type Gaze, in pixel units, with channels 0 and 1,
    // loaded from liblsl.so.
    const GazeSourceAddress by_type = ParseGazeSource("lsl://");
    EXPECT_EQ(by_type.protocol, TrackerProtocol::Lsl);
    EXPECT_EQ(by_type.stream_property, "type");
    EXPECT_EQ(by_type.stream_value, "Gaze");
    EXPECT_FALSE(by_type.fraction_units);
    EXPECT_EQ(by_type.channel_x, 0);
    EXPECT_EQ(by_type.channel_y, 1);
    EXPECT_EQ(by_type.library, "liblsl.so");
    const GazeSourceAddress by_name =
        ParseGazeSource("lsl://name=Tobii%2FPro?channels=3,1&units=fraction&library=/opt/lsl/liblsl.so");
    EXPECT_EQ(by_name.stream_property, "name");
    EXPECT_EQ(by_name.stream_value, "Tobii/Pro");
    EXPECT_EQ(by_name.channel_x, 3);
    EXPECT_EQ(by_name.channel_y, 1);
    EXPECT_TRUE(by_name.fraction_units);
    EXPECT_EQ(by_name.library, "/opt/lsl/liblsl.so");
}

TEST(GazeSourceAddress, RefusesWhatItCannotFollowSayingWhy) {
    struct Case {
        const char* text;
        const char* reason;
    } const cases[] = {
        {"tracker:4242", "not a gaze source; one of pupil://, opengaze:// or lsl:// is expected"},
        {"tobii://host", "unknown kind of gaze source \"tobii\"; one of pupil://, opengaze:// or lsl:// is expected"},
        {"pupil://host", "the surface is missing (pupil://HOST[:PORT]/SURFACE)"},
        {"pupil://host/", "the surface is missing (pupil://HOST[:PORT]/SURFACE)"},
        {"pupil:///screen", "the tracker's host is missing"},
        {"pupil://host:0/s", "the port \"0\" is not a number from 1 to 65535"},
        {"pupil://host:65536/s", "the port \"65536\" is not a number from 1 to 65535"},
        {"pupil://host:/s", "the port \"\" is not a number from 1 to 65535"},
        {"pupil://ho st/s", "spaces and control characters are not allowed (write %20 for a space)"},
        {"pupil://host/a/b", "a surface name holds no '/' (write %2F)"},
        {"pupil://host/s%2", "a '%' must be followed by two hexadecimal digits"},
        {"pupil://host/s?confidence=1.5", "confidence=1.5 is not a number from 0 to 1"},
        {"pupil://host/s?confidence=", "the option confidence has no value"},
        {"pupil://host/s?timeout=0", "timeout=0 is not a number of seconds above 0 (at most 86400)"},
        {"pupil://host/s?timeout=10&timeout=5", "the option timeout is given twice"},
        {"pupil://host/s?units=pixels", "unknown option \"units\" (this source takes confidence and timeout)"},
        {"pupil://host/s?", "an empty option (two '&' together, or '?' or '&' at the end)"},
        {"pupil://host/s?timeout=1&", "an empty option (two '&' together, or '?' or '&' at the end)"},
        {"pupil://host/s?timeout", "the option \"timeout\" is not KEY=VALUE"},
        {"opengaze://host/path", "an Open Gaze source has no path (opengaze://HOST[:PORT])"},
        {"opengaze://host?confidence=0.5", "unknown option \"confidence\" (this source takes timeout only)"},
        {"opengaze://[::1]:4242", "the host \"[\" is not a host name or an IPv4 address"},
        {"lsl://Gaze", "an LSL stream is chosen by type=TYPE or name=NAME"},
        {"lsl://source_id=x", "an LSL stream is chosen by type=TYPE or name=NAME"},
        {"lsl://name=", "the stream's name is empty"},
        {"lsl://type=Gaze?channels=1", "channels=1 is not two different channel numbers X,Y (from 0)"},
        {"lsl://type=Gaze?channels=2,2", "channels=2,2 is not two different channel numbers X,Y (from 0)"},
        {"lsl://type=Gaze?channels=-1,2", "channels=-1,2 is not two different channel numbers X,Y (from 0)"},
        {"lsl://type=Gaze?units=degrees", "units=degrees is neither pixels nor fraction"},
    };
    // Each failure message is the address in quotes, a colon, and then the reason.
    for (const Case& c : cases) {
        std::string expected = "\"";
        expected += c.text;
        expected += "\": ";
        expected += c.reason;
        EXPECT_EQ(test::FailureOf([&] { ParseGazeSource(c.text); }), expected);
    }
}

// One surface message as Pupil Capture publishes it, its gaze entries (norm_pos, on_surf,
// confidence, timestamp) in order.
std::string SurfaceMessage(const std::vector<std::tuple<double, double, bool, double, double>>& gaze) {
    // Packs a map of three entries: the topic, the gaze_on_surfaces array of five-entry maps, and
    // a top-level timestamp of 1.0. The reader takes the sample's time from the gaze entry, not
    // from this field.
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_map(3);
    packer.pack(std::string("topic"));
    packer.pack(std::string("surfaces.screen"));
    packer.pack(std::string("gaze_on_surfaces"));
    packer.pack_array(static_cast<std::uint32_t>(gaze.size()));
    for (const auto& [x, y, on_surface, confidence, timestamp] : gaze) {
        packer.pack_map(5);
        packer.pack(std::string("topic"));
        packer.pack(std::string("gaze.3d.01._on_surface"));
        packer.pack(std::string("norm_pos"));
        packer.pack_array(2);
        packer.pack(x);
        packer.pack(y);
        packer.pack(std::string("on_surf"));
        packer.pack(on_surface);
        packer.pack(std::string("confidence"));
        packer.pack(confidence);
        packer.pack(std::string("timestamp"));
        packer.pack(timestamp);
    }
    packer.pack(std::string("timestamp"));
    packer.pack(1.0);
    return std::string(buffer.data(), buffer.size());
}

TEST(PupilMessages, TakeTheLastConfidentGazeOnTheSurfaceWithItsOriginAtTheBottomLeft) {
    TrackerSample sample;
    std::string message = SurfaceMessage({{0.0, 0.0, true, 0.9, 12.5}});
    // Surface coordinates start at the bottom left, so y is flipped: 0.0 becomes 1.0 and 0.75
    // becomes 0.25.
    ASSERT_TRUE(ReadSurfaceGaze(message.data(), message.size(), 0.6, sample));
    EXPECT_EQ(sample.x, 0.0);
    EXPECT_EQ(sample.y, 1.0);  // the bottom of the screen
    EXPECT_TRUE(sample.fraction);
    ASSERT_TRUE(sample.has_tracker_time);
    EXPECT_EQ(sample.tracker_time, 12.5);

    // Of three entries, only the first is on the surface with a confidence of at least 0.6, so it
    // is the one taken even though it is not the last.
    message = SurfaceMessage({{0.25, 0.75, true, 0.9, 1.0}, {0.5, 0.5, true, 0.59, 2.0}, {0.9, 0.9, false, 1.0, 3.0}});
    ASSERT_TRUE(ReadSurfaceGaze(message.data(), message.size(), 0.6, sample));
    EXPECT_EQ(sample.x, 0.25);
    EXPECT_EQ(sample.y, 0.25);
    EXPECT_EQ(sample.tracker_time, 1.0);
    // Below the threshold only, or off the surface only: nothing valid.
    message = SurfaceMessage({{0.5, 0.5, true, 0.59, 2.0}, {0.9, 0.9, false, 1.0, 3.0}});
    EXPECT_FALSE(ReadSurfaceGaze(message.data(), message.size(), 0.6, sample));
    EXPECT_FALSE(ReadSurfaceGaze("\x93\x01", 2, 0.6, sample));  // cut short
    EXPECT_FALSE(ReadSurfaceGaze("\x01", 1, 0.6, sample));      // no map
}

TEST(OpenGazeMessages, ReadTheBestPointOfGazeOfRecordsOnly) {
    struct Case {
        const char* line;
        bool record;
        bool valid;
        double x, y;
        bool has_time;
        double time;
    } const cases[] = {
        {R"(<REC TIME="12.5" BPOGX="0.51" BPOGY="0.49" BPOGV="1" />)", true, true, 0.51, 0.49, true, 12.5},
        {R"(<REC BPOGX="1.2" BPOGY="-0.1" BPOGV="1" />)", true, true, 1.2, -0.1, false, 0},
        {R"(<REC TIME="12.5" BPOGX="0.51" BPOGY="0.49" BPOGV="0" />)", true, false, 0, 0, false, 0},
        {R"(<REC FPOGX="0.51" FPOGY="0.49" FPOGV="1" />)", true, false, 0, 0, false, 0},
        {R"(<REC BPOGX="x" BPOGY="0.49" BPOGV="1" />)", true, false, 0, 0, false, 0},
        {R"(<ACK ID="ENABLE_SEND_DATA" STATE="1" />)", false, false, 0, 0, false, 0},
    };
    // Only REC lines are records. A record is valid only with numeric BPOGX and BPOGY and BPOGV of
    // 1, TIME is optional, and values outside 0 to 1 are kept as they are.
    for (const Case& c : cases) {
        bool valid = false;
        TrackerSample sample;
        EXPECT_EQ(ReadGazeRecord(c.line, std::strlen(c.line), valid, sample), c.record) << c.line;
        EXPECT_EQ(valid, c.valid) << c.line;
        if (!c.valid) continue;
        EXPECT_EQ(sample.x, c.x) << c.line;
        EXPECT_EQ(sample.y, c.y) << c.line;
        EXPECT_EQ(sample.has_tracker_time, c.has_time) << c.line;
        if (c.has_time) {
            EXPECT_EQ(sample.tracker_time, c.time) << c.line;
        }
    }
}


// Each whole-source test runs once per simulated protocol.
constexpr SimulatedProtocol kProtocols[] = {SimulatedProtocol::Pupil, SimulatedProtocol::OpenGaze,
                                            SimulatedProtocol::Lsl};
// A 320 x 240 movie filling a 640 x 480 screen.
constexpr VideoGeometry kScreen{640, 480, 0, 0, 640, 480};

class TrackerSource : public ::testing::Test {
protected:
    void SetUp() override {
        // The environment variable points the test LSL library at the same feed file that the
        // simulated tracker is given.
        log_.Open(dir_.File("log.txt"));
        ::setenv("LUMORA_LSL_STANDIN_FEED", Feed().c_str(), 1);
    }
    // Unset so that a later test does not see this test's feed.
    void TearDown() override { ::unsetenv("LUMORA_LSL_STANDIN_FEED"); }

    std::string Feed() const { return dir_.File("gaze.feed"); }

    std::unique_ptr<test::SimulatedTracker> Start(SimulatedProtocol protocol, std::vector<std::string> options,
                                                  const std::string& address_options = "") {
        // The tracker runs from LUMORA_TRACKERS with the feed path and the test LSL library.
        // address_options end up in the address it reports, as timeout=1.5 below shows.
        return std::make_unique<test::SimulatedTracker>(protocol, LUMORA_TRACKERS, Feed(),
                                                        LUMORA_LSL_STANDIN, std::move(options), address_options);
    }

    FixationSettings Settings(const std::string& address) const {
        FixationSettings settings;
        settings.tracker = ParseGazeSource(address);
        // The kind is derived from the parsed protocol, the way --gaze chooses it, rather than set
        // directly.
        settings.kind = KindOfTracker(settings.tracker.protocol);
        settings.movie_width = 320;
        settings.movie_height = 240;
        return settings;
    }

    std::string Logged() {
        // Closed before reading, so everything logged is in the file.
        log_.Close();
        std::ifstream file(dir_.File("log.txt"));
        return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    }

    test::TestFolder dir_;
    LogFile log_;
    test::RecordingCursor cursor_;
};

TEST_F(TrackerSource, ShowsTheNewestValidSampleOfEachTrackerAt1000Hz) {
    for (const SimulatedProtocol protocol : kProtocols) {
        SCOPED_TRACE(test::NameOf(protocol));
        // Every fifth sample is invalid (no gaze, or too little confidence) and lies off the path.
        auto tracker = Start(protocol, {"--rate", "1000", "--invalid-every", "5"});
        FixationSource source(Settings(tracker->address()), log_, cursor_);
        int samples = 0;
        std::int64_t last_arrival = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(16));  // a frame
            source.Query(kScreen, 0, 0);
            // An unchanged arrival time means no new valid sample this frame, so there is nothing
            // new to check.
            if (source.sample_time() == last_arrival) continue;
            last_arrival = source.sample_time();
            ++samples;
            double sent = 0;
            // Each sample carries its send time, and the path position is a function of that time,
            // so the expected gaze can be recomputed.
            ASSERT_TRUE(source.tracker_time(sent));
            double x = 0;
            double y = 0;
            test::PathPoint(sent, x, y);
            // The path gives screen fractions. MoviePixel converts them for a 640-pixel screen and
            // a 320-pixel movie, allowing 1 pixel for rounding.
            EXPECT_NEAR(source.x(), test::MoviePixel(x, 640, 320), 1) << sent;
            EXPECT_NEAR(source.y(), test::MoviePixel(y, 480, 240), 1) << sent;
            // Sent before it arrived, and the newest: not older than a few of the tracker's
            // samples when the frame took it (a loaded machine delays either side).
            const std::int64_t sent_us = std::llround(sent * 1e6);
            // sent_us and sample_time are compared on one clock: a sample cannot arrive before it
            // was sent.
            EXPECT_LE(sent_us, source.sample_time());
            EXPECT_LT(MonotonicMicroseconds() - sent_us, 60'000);
        }
        // About 93 frames of 16 ms fit into 1.5 s; more than 30 of them with a new sample shows
        // the source keeps up.
        EXPECT_GT(samples, 30);
    }
}

TEST_F(TrackerSource, PutsTheSurfacesBottomLeftAtTheMoviesBottomLeft) {
    auto tracker = Start(SimulatedProtocol::Pupil, {"--rate", "200", "--fixed", "0,1"});
    FixationSource source(Settings(tracker->address()), log_, cursor_);
    // Queries every 10 ms, for up to 2 s, until a first sample has arrived.
    for (int i = 0; i < 200 && source.sample_time() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        source.Query(kScreen, 0, 0);
    }
    EXPECT_EQ(source.x(), 0);
    // 239 is the last row of a 240-row movie.
    EXPECT_EQ(source.y(), 239);
}

// Queries once a frame until `done` says so or `seconds` have passed; false when a query threw.
template <typename Done>
bool QueryFor(FixationSource& source, double seconds, Done done, std::string& failure) {
    // done is checked before each frame, so a condition that already holds returns at once without
    // a query.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end && !done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        try {
            source.Query(kScreen, 0, 0);
        } catch (const Failure& error) {
            // Only Failure is caught; any other exception leaves the loop and ends the test.
            failure = error.what();
            return false;
        }
    }
    return true;
}

TEST_F(TrackerSource, KeepsTheLastGazeThroughASilenceAndADropAndWarns) {
    struct Case {
        const char* outage;
        const char* warning;
    } const cases[] = {{"--silence", "has sent no gaze for"}, {"--drop", ""}};
    for (const SimulatedProtocol protocol : kProtocols) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(test::NameOf(protocol)) + " " + c.outage);
            auto tracker = Start(protocol, {"--rate", "1000", c.outage, "0.5,3"});
            LogFile log;
            log.Open(dir_.File("outage.txt"));
            FixationSource source(Settings(tracker->address()), log, cursor_);
            std::string failure;
            std::int64_t before = 0;
            // Into the outage: the gaze stays where the last sample put it.
            ASSERT_TRUE(QueryFor(source, 1.5, [] { return false; }, failure)) << failure;
            before = source.sample_time();
            const std::int32_t x = source.x();
            // A second 1.5 s with no new sample shows that the outage holds the last gaze and its
            // sample time unchanged.
            ASSERT_TRUE(QueryFor(source, 1.5, [] { return false; }, failure)) << failure;
            EXPECT_EQ(source.sample_time(), before);
            EXPECT_EQ(source.x(), x);
            // Back within the default 10 s, and the gaze moves again.
            ASSERT_TRUE(QueryFor(source, 6, [&] { return source.sample_time() != before; }, failure)) << failure;
            EXPECT_NE(source.sample_time(), before);
            log.Close();
            const std::string logged = test::ReadFile(dir_.File("outage.txt"));
            EXPECT_NE(logged.find("\nWarning: "), std::string::npos) << logged;
            EXPECT_NE(logged.find(c.warning), std::string::npos) << logged;
            EXPECT_NE(logged.find(" is back after "), std::string::npos) << logged;
            EXPECT_NE(logged.find("the last gaze is kept while it reconnects, for at most 10 s"), std::string::npos)
                << logged;
        }
    }
}

TEST_F(TrackerSource, EndsWhenTheTrackerIsNotBackWithinItsTimeout) {
    for (const SimulatedProtocol protocol : kProtocols) {
        SCOPED_TRACE(test::NameOf(protocol));
        // timeout=1.5 in the address shortens the wait for the tracker's return from the default
        // 10 s.
        auto tracker = Start(protocol, {"--rate", "1000", "--vanish", "0.5"}, "timeout=1.5");
        FixationSource source(Settings(tracker->address()), log_, cursor_);
        std::string failure;
        // Queries for up to 10 s; the source must give up well before that.
        EXPECT_FALSE(QueryFor(source, 10, [] { return false; }, failure));
        // The timeout counts from the last message, or from the moment the connection was lost.
        const double away = static_cast<double>(MonotonicMicroseconds() - source.sample_time()) / 1e6;
        EXPECT_GT(away, 1.5);
        // The upper bound leaves slack over 1.5 s for frame timing and a loaded machine.
        EXPECT_LT(away, 3.0);
        // rfind at position 0 checks that the message begins with this text.
        EXPECT_EQ(failure.rfind("The gaze tracker did not come back within 1.5 s: the ", 0), 0u) << failure;
    }
}

TEST_F(TrackerSource, GivesUpAtStartWhenNoTrackerAnswers) {
    // A port with nothing listening on it, so neither network source finds a tracker there.
    const std::string port = std::to_string(test::FreePort());
    // The LSL case asks for a stream name that no tracker publishes.
    for (const std::string& address : {"pupil://127.0.0.1:" + port + "/screen?timeout=1.2",
                                      "opengaze://127.0.0.1:" + port + "?timeout=1.2",
                                      std::string("lsl://name=Nobody?timeout=1.2&library=") + LUMORA_LSL_STANDIN}) {
        const auto started = std::chrono::steady_clock::now();
        const std::string failure = test::FailureOf([&] { FixationSource source(Settings(address), log_, cursor_); });
        EXPECT_EQ(failure.rfind("Could not connect to the ", 0), 0u) << failure;
        EXPECT_NE(failure.find(" within 1.2 s"), std::string::npos) << failure;
        // Finishing within 5 s shows that the 1.2 s timeout governs the start.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << address;
    }
    // A library path that cannot be loaded gives a message naming the path and how to point to
    // another library.
    EXPECT_EQ(test::FailureOf([&] {
                  FixationSource source(Settings("lsl://type=Gaze?library=/nonexistent/liblsl.so"), log_, cursor_);
              }),
              "Could not load the LSL library /nonexistent/liblsl.so (install liblsl, or name the library with "
              "?library=PATH)");
}


}  // namespace
}  // namespace lumora
