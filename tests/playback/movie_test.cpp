/*
 * Tests that Movie hands out the same frame bytes, in the order a FrameStepper gives, however it
 * reads a file: loaded whole, streamed from a LUV file through a ring of frame slots, or decoded
 * as it plays from another format. LUV files are written by hand in a TestFolder: a header of five
 * 32-bit words, then planar frames whose bytes reveal their frame. Other formats come from the
 * test movie writer. Load's console lines are captured from stdout and compared. Failures arrive
 * as Failure exceptions, and both their text and the lines printed before them are checked.
 */
#include "playback/movie.h"

#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "playback/luv_stream_source.h"
#include "playback/movie_stream.h"
#include "base/failure.h"
#include "base/log_file.h"
#include "files/luv.h"
#include "media/movie_decoder.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_movie_writer.h"

namespace lumora {
namespace {

using test::Bytes;
using test::PutU32;
using test::TestFolder;
using test::WriteBytes;

// Every byte of frame i is i * 10 + plane (0 Y, 1 U, 2 V).
void WriteMovie(const std::string& name, int32_t width, int32_t height, int32_t frames, int32_t grey) {
    // The header is signature, width, height, frame count and grey flag, one 32-bit word each, so
    // frame data begins 20 bytes into the file.
    Bytes bytes;
    for (uint32_t value : {kLuvSignature, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                           static_cast<uint32_t>(frames), static_cast<uint32_t>(grey)}) {
        PutU32(bytes, value);
    }
    const std::size_t y_bytes = static_cast<std::size_t>(width * height);
    // Chroma planes are half the width and half the height, rounded down. A 5 x 3 frame gets 2 x 1
    // = 2 bytes per plane, matching UPlaneSize 2 below. A grey movie (any nonzero grey) stores no
    // chroma.
    const std::size_t c_bytes = grey ? 0 : static_cast<std::size_t>((width / 2) * (height / 2));
    for (int32_t i = 0; i < frames; ++i) {
        // Each plane is one repeated value, so checking any single byte of a plane identifies the
        // frame it came from.
        bytes.insert(bytes.end(), y_bytes, static_cast<uint8_t>(10 * i));
        bytes.insert(bytes.end(), c_bytes, static_cast<uint8_t>(10 * i + 1));
        bytes.insert(bytes.end(), c_bytes, static_cast<uint8_t>(10 * i + 2));
    }
    WriteBytes(name, bytes);
}

// The movie is 5 x 3 with three colour frames. One pass is played in reverse mode, and the printed
// lines and frame order are checked.
TEST(Movie, LoadsReportsAndPlaysBackAndForth) {
    TestFolder folder;
    const std::string name = folder.File("three.luv");
    WriteMovie(name, 5, 3, 3, 0);
    LogFile log;
    Movie movie;
    testing::internal::CaptureStdout();
    // With one loop and reverse on, the stepper goes 0, 1, 2 and then back 2, 1, 0. The turning
    // frame appears twice, giving the six shown frames asserted below.
    movie.Load(log, name, 1, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Reading \"" + name + "\" header...\n5 X 3, 12 bpp, 3 frames\nLoading frames into memory...\n");
    EXPECT_EQ(movie.width(), 5);
    EXPECT_EQ(movie.height(), 3);
    EXPECT_EQ(movie.frames(), 3);
    EXPECT_FALSE(movie.grey());
    EXPECT_EQ(movie.YPlaneSize(), 15);
    EXPECT_EQ(movie.UPlaneSize(), 2);
    EXPECT_EQ(movie.VPlaneSize(), 2);

    std::vector<int> shown;
    // The cap of 20 ends the loop even if the stepper never reports finished.
    while (!movie.stepper().finished() && shown.size() < 20) {
        // Byte 14 is the last of the 15 Y bytes; U index 1 is the last chroma byte and V index 0
        // the first. This touches both ends of the planes.
        EXPECT_EQ(movie.YPlane()[14], 10 * movie.stepper().current());
        EXPECT_EQ(movie.UPlane()[1], 10 * movie.stepper().current() + 1);
        EXPECT_EQ(movie.VPlane()[0], 10 * movie.stepper().current() + 2);
        shown.push_back(movie.stepper().current());
        movie.Step();
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(movie.frames_shown(), 6);
    // Release is called twice, so a second call on an already released movie must not fail.
    movie.Release();
    movie.Release();
}

TEST(Movie, GreyMovieReportsEightBitsPerPixel) {
    TestFolder folder;
    const std::string name = folder.File("grey.luv");
    WriteMovie(name, 4, 2, 2, 1);
    LogFile log;
    Movie movie;
    testing::internal::CaptureStdout();
    // A loop count of -1 plays without end. Stepping twice over two frames wraps back to frame 0,
    // and loops_left stays -1.
    movie.Load(log, name, -1, false);
    // Only the size line is searched for. The grey movie has no chroma, so it reports 8 bits per
    // pixel rather than 12.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("\n4 X 2, 8 bpp, 2 frames\n"), std::string::npos);
    EXPECT_TRUE(movie.grey());
    EXPECT_EQ(movie.UPlaneSize(), 0);
    movie.Step();
    movie.Step();
    EXPECT_EQ(movie.stepper().current(), 0);
    EXPECT_EQ(movie.stepper().loops_left(), -1);
}

TEST(Movie, FailuresThrowTheReadersTextAfterTheirLastLine) {
    TestFolder folder;
    struct Case {
        std::string file;
        Bytes bytes;
        bool write;
        const char* message;
        int lines;
    };
    // The header says 5 x 3, colour, 2 frames. Each frame is 15 + 2 + 2 = 19 bytes, so the data
    // needs 38 bytes.
    Bytes short_movie;
    for (uint32_t value : {kLuvSignature, 5u, 3u, 2u, 0u}) PutU32(short_movie, value);
    // Resizing keeps the 20-byte header and 37 data bytes, one byte short of the second frame. The
    // read fails after all three header lines were printed.
    short_movie.resize(20 + 37);
    // The lines field is the number of newlines printed. The missing file prints only the header
    // line, the bad signature adds the decoder's reason, and the short file gets through the size
    // and loading lines.
    const Case cases[] = {
        {"absent.luv", {}, false, "Could not open file for reading", 1},
        // Neither a LUV movie nor one FFmpeg reads: FFmpeg's reason on a line of its own first.
        {"bad.luv", {'L', 'U', 'V', 0}, true, "Bad LUV signature", 2},
        {"short.luv", short_movie, true, "Could not read correct number of bytes from file", 3},
    };
    for (const Case& c : cases) {
        const std::string name = folder.File(c.file);
        // The absent case writes nothing, so opening its name fails.
        if (c.write) WriteBytes(name, c.bytes);
        LogFile log;
        Movie movie;
        testing::internal::CaptureStdout();
        try {
            movie.Load(log, name, 1, false);
            // This is reached only if Load returns instead of throwing.
            ADD_FAILURE() << "expected a failure for " << c.file;
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), c.message);
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), c.lines) << printed;
        // Only the two-line case carries the decoder's own reason, checked as a whole line between
        // newlines.
        if (c.lines == 2) {
            EXPECT_NE(printed.find("\nCould not open " + name + ": Invalid data found when processing input\n"),
                      std::string::npos)
                << printed;
        }
    }
}

// A movie whose every byte tells its frame and its place in the frame. Returns the bytes.
Bytes WriteVariedMovie(const std::string& name, int32_t width, int32_t height, int32_t frames, int32_t grey) {
    Bytes bytes;
    for (uint32_t value : {kLuvSignature, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                           static_cast<uint32_t>(frames), static_cast<uint32_t>(grey)}) {
        PutU32(bytes, value);
    }
    const std::size_t frame_bytes =
        static_cast<std::size_t>(width * height + (grey ? 0 : 2 * (width / 2) * (height / 2)));
    for (int32_t i = 0; i < frames; ++i) {
        // The value mixes the frame index with the offset, wrapping to a byte. Reading the wrong
        // frame, or starting at the wrong offset, makes the memcmp comparisons below differ.
        for (std::size_t k = 0; k < frame_bytes; ++k) bytes.push_back(static_cast<uint8_t>(i * 7 + k * 13 + k / 17));
    }
    WriteBytes(name, bytes);
    return bytes;
}

TEST(MovieStream, StreamedMovieShowsTheFramesOfTheLoadedOneInEveryPlaybackOrder) {
    const struct {
        const char* name;
        int32_t frames;
        int32_t grey;
        int32_t loops;
        bool reverse;
    } cases[] = {
        // 8 x 6 frames: a hundred of them outlast the ring of 64.
        {"forward, two passes", 100, 0, 2, false},
        {"reverse, two passes", 100, 1, 2, true},
        {"three frames, reverse, two passes", 3, 0, 2, true},
        {"one frame, three passes", 1, 0, 3, false},
        {"one frame, reverse", 1, 1, 1, true},
        {"endless", 5, 0, -1, true},
        {"no passes", 4, 0, 0, false},
    };
    // This bounds the endless case, which never finishes. The other cases finish well inside it;
    // 100 frames over two passes is 200 steps.
    constexpr int kMostSteps = 300;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::string name = folder.File("movie.luv");
        const Bytes bytes = WriteVariedMovie(name, 8, 6, c.frames, c.grey);
        // These are the 72 and 48 computed in WriteVariedMovie for 8 x 6.
        const std::size_t frame_bytes = c.grey ? 48 : 72;
        LogFile log;

        // The console says the same either way, and nothing is drawn on a standard error that is no
        // terminal.
        Movie loaded;
        Movie streamed;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // The loaded output is recorded first so the streamed Load can be held to exactly the same
        // lines.
        loaded.Load(log, name, c.loops, c.reverse);
        const std::string loaded_lines = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        streamed.Load(log, name, c.loops, c.reverse, MovieReading::Streamed);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), loaded_lines);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(loaded.streamed());
        EXPECT_TRUE(streamed.streamed());
        // A streamed movie still reports its full Y plane size, 8 x 6 = 48.
        EXPECT_EQ(streamed.YPlaneSize(), 48);

        // The same frames through the smallest ring: the frame shown and one read ahead.
        MovieStream two_slots(log, std::make_unique<LuvStreamSource>(name), static_cast<int64_t>(frame_bytes),
                              FrameStepper(c.frames, c.loops, c.reverse), 2);
        const uint8_t* two_slot_frame = two_slots.frame();

        int steps = 0;
        for (; !loaded.stepper().finished() && steps < kMostSteps; ++steps) {
            const int32_t current = loaded.stepper().current();
            ASSERT_EQ(streamed.stepper().current(), current);
            // Frame data follows the 20-byte header. For example, colour frame 3 starts at 20 + 72
            // * 3 = 236.
            const uint8_t* expected = bytes.data() + 20 + frame_bytes * static_cast<std::size_t>(current);
            ASSERT_EQ(std::memcmp(loaded.YPlane(), expected, frame_bytes), 0) << current;
            ASSERT_EQ(std::memcmp(streamed.YPlane(), expected, 48), 0) << "step " << steps << ", frame " << current;
            if (!c.grey) {
                // In a colour frame, U occupies bytes 48 to 59 and V bytes 60 to 71.
                ASSERT_EQ(std::memcmp(streamed.UPlane(), expected + 48, 12), 0) << steps;
                ASSERT_EQ(std::memcmp(streamed.VPlane(), expected + 60, 12), 0) << steps;
            }
            ASSERT_EQ(std::memcmp(two_slot_frame, expected, frame_bytes), 0) << "step " << steps;
            loaded.Step();
            streamed.Step();
            // Take is asked for the frame the loaded stepper has just moved to, only while it has
            // one.
            if (!loaded.stepper().finished()) two_slot_frame = two_slots.Take(loaded.stepper().current());
        }
        EXPECT_EQ(streamed.frames_shown(), loaded.frames_shown());
        EXPECT_TRUE(streamed.stepper().finished() == loaded.stepper().finished());
        streamed.Release();
        loaded.Release();
    }
}

// A movie moved on with the clock holds a frame (0 steps) or skips frames (several) per shown frame:
// streamed, it hands out the frames the loaded one does, and either counts each shown frame once.
TEST(MovieStream, StreamedMovieHoldsAndSkipsAsTheLoadedOneDoes) {
    const struct {
        const char* name;
        int32_t frames;
        int32_t loops;
        bool reverse;
    } cases[] = {
        {"forward, two passes", 100, 2, false},
        {"three frames, reverse, three passes", 3, 3, true},
    };
    // The pattern repeats by shown frame: 0 holds a frame, 1 advances once, and 3, 2 and 7 skip
    // frames. The 7 crosses a turn of the three-frame reverse case.
    const int64_t steps[] = {0, 1, 3, 0, 0, 2, 7, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::string name = folder.File("movie.luv");
        const Bytes bytes = WriteVariedMovie(name, 8, 6, c.frames, 0);
        LogFile log;
        testing::internal::CaptureStdout();
        Movie loaded;
        Movie streamed;
        loaded.Load(log, name, c.loops, c.reverse);
        streamed.Load(log, name, c.loops, c.reverse, MovieReading::Streamed);
        testing::internal::GetCapturedStdout();
        // This is an independent stepper, used as the reference order both movies must follow.
        FrameStepper order(c.frames, c.loops, c.reverse);
        int32_t shown = 0;
        for (; !order.finished() && shown < 500; ++shown) {
            const int32_t current = order.current();
            ASSERT_EQ(loaded.stepper().current(), current);
            ASSERT_EQ(streamed.stepper().current(), current);
            const uint8_t* expected = bytes.data() + 20 + 72 * static_cast<std::size_t>(current);
            ASSERT_EQ(std::memcmp(loaded.YPlane(), expected, 48), 0) << "shown frame " << shown;
            ASSERT_EQ(std::memcmp(streamed.YPlane(), expected, 48), 0) << "shown frame " << shown;
            ASSERT_EQ(std::memcmp(streamed.VPlane(), expected + 60, 12), 0) << "shown frame " << shown;
            // The same n goes to the reference, which stops once finished, and to both movies'
            // Step(n).
            const int64_t n = steps[static_cast<std::size_t>(shown) % std::size(steps)];
            for (int64_t k = 0; k < n && !order.finished(); ++k) order.Step();
            loaded.Step(n);
            streamed.Step(n);
        }
        EXPECT_TRUE(loaded.stepper().finished());
        EXPECT_TRUE(streamed.stepper().finished());
        // Each Step call counts one shown frame, holds included, so the count equals the loop's
        // iterations.
        EXPECT_EQ(loaded.frames_shown(), shown);
        EXPECT_EQ(streamed.frames_shown(), shown);
        streamed.Release();
        loaded.Release();
    }
}

TEST(MovieStream, FileChangedWhilePlayingFailsAStepWithTheFileOnTheLineBefore) {
    const struct {
        const char* name;
        // The lambdas capture nothing, so they convert to this plain function pointer.
        void (*change)(const std::string& file);
        const char* line_before;
        const char* message;
    } cases[] = {
        {"cut short", [](const std::string& file) { ASSERT_EQ(::truncate(file.c_str(), 20 + 10 * 72), 0); },
         ": only 0 of the 72 bytes of frame 64 were there to read\n",
         "The movie file was cut short while it was playing"},
        {"replaced",
         [](const std::string& file) {
             // The new file is written beside the old and renamed over it. The name then leads to
             // a different file while the one being read is untouched.
             WriteVariedMovie(file + ".new", 8, 6, 100, 0);
             ASSERT_EQ(::rename((file + ".new").c_str(), file.c_str()), 0);
         },
         ": the name now leads to another file\n", "The movie file changed while it was playing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::string name = folder.File("movie.luv");
        WriteVariedMovie(name, 8, 6, 100, 0);
        LogFile log;
        Movie movie;
        testing::internal::CaptureStdout();
        // Endless looping keeps Step from finishing before the change is noticed.
        movie.Load(log, name, -1, false, MovieReading::Streamed);
        c.change(name);
        // The reader looks at the file now and then; the next step after it noticed fails.
        std::string failure = "(no failure)";
        // The reader checks the file only from time to time, so Step is repeated until a Failure
        // arrives or 20 seconds pass.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (failure == "(no failure)" && std::chrono::steady_clock::now() < give_up) {
            try {
                movie.Step();
            } catch (const Failure& caught) {
                failure = caught.what();
            }
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(failure, c.message);
        // The printed output must end with the file name and the reader's line. Nothing is printed
        // after it, only the Failure thrown.
        const std::string tail = name + c.line_before;
        EXPECT_TRUE(printed.size() >= tail.size() && printed.substr(printed.size() - tail.size()) == tail) << printed;
    }
}

TEST(MovieStream, RingAndTheChoiceOfStreaming) {
    // About a second at 60 frames per second within 256 MiB, at least three frames.
    EXPECT_EQ(StreamSlots(72), 64);
    EXPECT_EQ(StreamSlots(1920 * 1080 * 3 / 2), 64);
    EXPECT_EQ(StreamSlots(3840 * 2160 * 3 / 2), 21);
    EXPECT_EQ(StreamSlots(int64_t{1} << 30), 3);

    constexpr int64_t kGiB = int64_t{1} << 30;
    // With 24 GiB available, an eighth (3 GiB) is kept free, leaving 21 GiB: 20 GiB loads and 22
    // GiB streams. With 1 GiB available the 512 MiB floor is kept free instead of 128 MiB, leaving
    // exactly half a GiB. A movie of available -1 is always loaded.
    const struct {
        int64_t movie;
        int64_t available;
        bool streamed;
    } cases[] = {
        {kGiB, -1, false},  // unknown: loaded as ever
        {20 * kGiB, 24 * kGiB, false},
        {22 * kGiB, 24 * kGiB, true},  // an eighth of what is available is kept free
        {kGiB / 2, kGiB, false},
        {kGiB / 2 + 1, kGiB, true},  // and never less than 512 MiB
    };
    for (const auto& c : cases) EXPECT_EQ(MovieNeedsStreaming(c.movie, c.available), c.streamed) << c.movie;

    // A decoded movie, held whole in memory, is refused where a LUV movie would be streamed.
    for (const auto& c : cases) {
        // The decoded check refuses exactly the cases MovieNeedsStreaming would stream, and
        // accepts the rest.
        if (c.streamed) {
            try {
                CheckDecodedMovieFitsInMemory("clip.mp4", c.movie, c.available);
                ADD_FAILURE() << c.movie;
            } catch (const Failure& failure) {
                // rfind from position 0 matches only at the start, so this asserts the message
                // begins with the file name and the decoded size text.
                EXPECT_EQ(failure.message().rfind("clip.mp4: decoded, the movie needs ", 0), 0u) << failure.message();
                EXPECT_NE(failure.message().find("luvtool import"), std::string::npos) << failure.message();
            }
        } else {
            EXPECT_NO_THROW(CheckDecodedMovieFitsInMemory("clip.mp4", c.movie, c.available)) << c.movie;
        }
    }
}

TEST(Movie, MovieOfAnotherFormatIsDecodedIntoTheSameFramesAndReportedAlike) {
    TestFolder folder;
    const std::string name = folder.File("clip.mkv");
    // The clip is six 4-pixel-wide rows... three frames, 6 x 4 each. It goes through
    // FullRangeBt601, and its decoded luma is compared byte for byte with the source. The untagged
    // clip in the next test is instead stretched.
    const test::TestVideo video = test::FullRangeBt601(test::MakeTestVideo(6, 4, 3));
    test::WriteTestMovie(name, "ffv1", video);
    LogFile log;
    Movie movie;
    testing::internal::CaptureStdout();
    movie.Load(log, name, 1, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Reading \"" + name + "\" header...\n6 X 4, 12 bpp, 3 frames\nLoading frames into memory...\n");
    EXPECT_EQ(movie.frames(), 3);
    // A 6 x 4 frame has 3 x 2 chroma planes, 6 bytes each.
    EXPECT_EQ(movie.UPlaneSize(), 6);
    std::vector<int> shown;
    while (!movie.stepper().finished()) {
        const std::vector<Bytes>& source = video.frames.at(static_cast<std::size_t>(movie.stepper().current()));
        EXPECT_EQ(Bytes(movie.YPlane(), movie.YPlane() + 24), source[0]);
        // Chroma is expected as test::LuvChroma makes it from the source plane, not as the raw
        // source bytes.
        EXPECT_EQ(Bytes(movie.UPlane(), movie.UPlane() + 6), test::LuvChroma(source[1], 6, 4));
        EXPECT_EQ(Bytes(movie.VPlane(), movie.VPlane() + 6), test::LuvChroma(source[2], 6, 4));
        shown.push_back(movie.stepper().current());
        movie.Step();
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2}));
    movie.Release();
}

// An untagged 4:2:0 movie is limited-range video: decoded, its luma is stretched to full range,
// unless the samples are kept as stored.
TEST(Movie, DecodedMovieTakesTheDisplaysRangeUnlessKeptAsStored) {
    TestFolder folder;
    const std::string name = folder.File("clip.mkv");
    const test::TestVideo video = test::MakeTestVideo(6, 4, 1);
    test::WriteTestMovie(name, "ffv1", video);
    Bytes full;
    for (const uint8_t y : video.frames[0][0]) {
        // Limited to full range: (y - 16) * 255 / 219, rounded and clamped. For example, 16 gives
        // 0, 235 gives 255, and 126 gives 128.08, so 128.
        full.push_back(static_cast<uint8_t>(std::clamp(std::lround((y - 16) * 255.0 / 219), 0L, 255L)));
    }
    for (const bool keep_range : {false, true}) {
        LogFile log;
        Movie movie;
        testing::internal::CaptureStdout();
        // Only keep_range changes between the two passes; the other decoding options stay at their
        // defaults.
        movie.Load(log, name, 1, false, MovieReading::Automatic, {.keep_range = keep_range});
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Bytes(movie.YPlane(), movie.YPlane() + 24), keep_range ? video.frames[0][0] : full) << keep_range;
        movie.Release();
    }
}

// A phone's clip plays upright, as the decoder turns it, in both passes (the second opens the movie
// again), and says so on the line before its size; kept as stored it says nothing.
TEST(Movie, DecodedMovieStandsUprightUnlessKeptAsStored) {
    TestFolder folder;
    const std::string name = folder.File("phone.mov");
    test::TestVideo video = test::MakeTestVideo(10, 6, 2);
    video.rotation = 90;
    test::WriteTestMovie(name, "ffv1", video);
    for (const bool keep_rotation : {false, true}) {
        SCOPED_TRACE(keep_rotation);
        // A bare MovieDecoder with the same option supplies the expected frames. Turned, the
        // stored 10 x 6 reads as 6 x 10.
        MovieDecoder decoder(name, {.keep_rotation = keep_rotation});
        // The sizes come from the decoder's reported, possibly turned, size: 60 luma bytes and 3 x
        // 5 = 15 per chroma plane either way.
        const auto luma = static_cast<std::size_t>(decoder.width() * decoder.height());
        const auto chroma = static_cast<std::size_t>((decoder.width() / 2) * (decoder.height() / 2));
        std::vector<Bytes> frames;
        // One buffer is reused, and ReadFrame fills it until it returns false. push_back stores a
        // copy each time, so earlier frames are kept.
        for (Bytes frame(luma + 2 * chroma);
             decoder.ReadFrame(frame.data(), frame.data() + luma, frame.data() + luma + chroma);) {
            frames.push_back(frame);
        }
        ASSERT_EQ(frames.size(), 2u);

        LogFile log;
        Movie movie;
        testing::internal::CaptureStdout();
        // Two loops make the movie play a second pass, checked against the same two decoded
        // frames.
        movie.Load(log, name, 2, false, MovieReading::Automatic, {.keep_rotation = keep_rotation});
        const std::string said = testing::internal::GetCapturedStdout();
        const std::string turned = name +
                                   ": rotated 90 degrees clockwise, as its display matrix asks (--keep-rotation "
                                   "keeps the stored orientation)\n";
        // The rotation line comes between the header line and the size, and the size is given
        // after turning.
        EXPECT_EQ(said, "Reading \"" + name + "\" header...\n" + (keep_rotation ? "" : turned) +
                            (keep_rotation ? "10 X 6" : "6 X 10") +
                            ", 12 bpp, 2 frames\nLoading frames into memory...\n");
        for (int shown = 0; !movie.stepper().finished(); ++shown) {
            const uint8_t* frame = frames.at(static_cast<std::size_t>(movie.stepper().current())).data();
            EXPECT_TRUE(std::equal(frame, frame + luma, movie.YPlane())) << "shown " << shown;
            EXPECT_TRUE(std::equal(frame + luma, frame + luma + chroma, movie.UPlane())) << "shown " << shown;
            EXPECT_TRUE(std::equal(frame + luma + chroma, frame + luma + 2 * chroma, movie.VPlane())) << "shown " << shown;
            movie.Step();
        }
        movie.Release();
    }
}

// A decoded movie is decoded as it plays: every pass, and every hold and skip of the clock, shows
// the frames of the same movie decoded whole; the screen's kind of step never waits, holding the
// frame shown while the next is not decoded yet, so it shows every frame in order and skips none.
TEST(Movie, DecodedAsItPlaysShowsTheFramesOfTheMovieDecodedWhole) {
    TestFolder folder;
    const std::string name = folder.File("clip.mkv");
    test::WriteTestMovie(name, "ffv1", test::FullRangeBt601(test::MakeTestVideo(64, 48, 90)));
    // The pattern starts with a step and includes holds of 0 and skips of 2, 3 and 7. It repeats
    // by shown frame.
    const int64_t steps[] = {1, 0, 3, 1, 0, 0, 2, 7, 1};
    for (const int32_t loops : {1, 3}) {
        SCOPED_TRACE(loops);
        LogFile log;
        Movie whole;
        Movie played;
        Movie screen;
        testing::internal::CaptureStdout();
        // There are three movies. whole is preloaded as the reference, played takes the default
        // reading and decodes as it plays, and screen uses Streamed for the late-hold stepping
        // below.
        whole.Load(log, name, loops, false, MovieReading::Preloaded);
        const std::string whole_lines = testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        played.Load(log, name, loops, false);
        screen.Load(log, name, loops, false, MovieReading::Streamed);
        // Each of the two later Loads prints exactly the lines the preloaded one did.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), whole_lines + whole_lines);
        EXPECT_FALSE(whole.streamed());
        EXPECT_TRUE(played.decoded_as_played());
        // 64 x 48 luma plus two 32 x 24 chroma planes: 3072 + 1536 = 4608 bytes.
        const std::size_t frame_bytes = 64 * 48 + 2 * 32 * 24;

        FrameStepper order(90, loops, false);
        int shown = 0;
        for (; !order.finished(); ++shown) {
            ASSERT_EQ(played.stepper().current(), order.current());
            ASSERT_EQ(std::memcmp(played.YPlane(), whole.YPlane(), frame_bytes), 0) << "shown frame " << shown;
            const int64_t n = steps[static_cast<std::size_t>(shown) % std::size(steps)];
            for (int64_t k = 0; k < n && !order.finished(); ++k) order.Step();
            whole.Step(n);
            played.Step(n);
        }
        EXPECT_TRUE(played.stepper().finished());

        // Asked for a step per shown frame as fast as it goes, the screen's movie takes each frame
        // after the one before, holding one whenever the decoder is behind.
        Movie reference;
        testing::internal::CaptureStdout();
        reference.Load(log, name, loops, false, MovieReading::Preloaded);
        testing::internal::GetCapturedStdout();
        int64_t holds = 0;
        int64_t calls = 0;
        while (!screen.stepper().finished()) {
            ASSERT_EQ(screen.stepper().current(), reference.stepper().current());
            ASSERT_EQ(std::memcmp(screen.YPlane(), reference.YPlane(), frame_bytes), 0) << calls;
            // StepUnlessLate(1) returns 0 when the next frame is not decoded yet, holding the
            // current one, or 1 when it stepped. The reference follows with the same count.
            const int64_t stepped = screen.StepUnlessLate(1);
            ASSERT_LE(stepped, 1);
            if (stepped == 0) ++holds;
            reference.Step(stepped);
            ++calls;
        }
        EXPECT_EQ(screen.late_holds(), holds);
        // Every call that did not hold advanced exactly one frame, so the non-hold calls equal 90
        // frames per pass.
        EXPECT_EQ(calls - holds, int64_t{90} * loops);
        // Holds count as shown frames too, so every call is counted.
        EXPECT_EQ(screen.frames_shown(), calls);
    }
}

// A movie whose frames last 1/30, then 1/10, then 1/60 s is named as having a variable frame rate
// and timed at its average rate, which keeps its length; one of steady frames is timed at its own.
TEST(Movie, VariableFrameRateIsSaidAndTimedAtItsAverage) {
    TestFolder folder;
    test::TestVideo steady = test::MakeTestVideo(8, 6, 100);
    // The steady movie is timed at 60 frames per second, the rate its Load is expected to report.
    steady.rate_num = 60;
    test::TestVideo varied = steady;
    // varied copies steady and adds only per-frame times. The first thirty steps are 2 periods,
    // the next ten 6, and the rest 1. steady's empty frame_times list is what the test treats as
    // not varying.
    for (int64_t k = 0, time = 0; k < 100; ++k) {
        varied.frame_times.push_back(time);
        time += k < 30 ? 2 : k < 40 ? 6 : 1;
    }
    // 99 durations over 58 + 60 + 59 periods of 1/60 s: 2.95 s.
    const double average = 99.0 / (177.0 / 60.0);
    for (const auto& [video, name] : {std::pair{steady, "steady.mkv"}, std::pair{varied, "varied.mkv"}}) {
        SCOPED_TRACE(name);
        const bool varies = !video.frame_times.empty();
        test::WriteTestMovie(folder.File(name), "ffv1", video);
        const MovieFrameTiming timing = TimeMovieFrames(folder.File(name));
        EXPECT_EQ(timing.frames, 100);
        EXPECT_EQ(timing.varies(), varies);
        LogFile log;
        Movie movie;
        testing::internal::CaptureStdout();
        movie.Load(log, folder.File(name), 1, false);
        const std::string lines = testing::internal::GetCapturedStdout();
        EXPECT_EQ(movie.variable_frame_rate(), varies);
        // The tolerance is 2% of the average rate, used for both movies.
        EXPECT_NEAR(movie.frame_rate(), varies ? average : 60.0, 0.02 * average);
        EXPECT_EQ(lines.find("(a variable frame rate); it is timed at its average rate, ") != std::string::npos, varies)
            << lines;
        movie.Release();
    }
}

}  // namespace
}  // namespace lumora
