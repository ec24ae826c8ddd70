/*
 * Tests Movie on LUV files written byte by byte and on a movie of another format written through
 * the test support. The tests check what Load prints, the sizes it reports, the planes shown at
 * each step, the frame order that looping and reversing give, and each failure's text together
 * with the number of lines printed before it.
 */
#include "app/movie.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/log_file.h"
#include "files/luv.h"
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
    // The header is five 32-bit words: the signature, width, height, frame count and grey flag, 20
    // bytes in all.
    Bytes bytes;
    for (uint32_t value : {kLuvSignature, static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                           static_cast<uint32_t>(frames), static_cast<uint32_t>(grey)}) {
        PutU32(bytes, value);
    }
    const std::size_t y_bytes = static_cast<std::size_t>(width * height);
    // Each chroma plane is halved in both directions, rounding down: a 5 x 3 movie has 2 x 1 = 2
    // bytes per plane, and a grey movie has none.
    const std::size_t c_bytes = grey ? 0 : static_cast<std::size_t>((width / 2) * (height / 2));
    for (int32_t i = 0; i < frames; ++i) {
        bytes.insert(bytes.end(), y_bytes, static_cast<uint8_t>(10 * i));
        bytes.insert(bytes.end(), c_bytes, static_cast<uint8_t>(10 * i + 1));
        bytes.insert(bytes.end(), c_bytes, static_cast<uint8_t>(10 * i + 2));
    }
    WriteBytes(name, bytes);
}

TEST(Movie, LoadsReportsAndPlaysBackAndForth) {
    TestFolder folder;
    const std::string name = folder.File("three.luv");
    WriteMovie(name, 5, 3, 3, 0);
    LogFile log;
    Movie movie;
    testing::internal::CaptureStdout();
    // With 1 and true the stepper plays forward, then back once, as the expected order below
    // shows.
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
    // The cap of 20 ends the loop if the stepper never finishes.
    while (!movie.stepper().finished() && shown.size() < 20) {
        // Every byte of frame i is 10 * i plus the plane's number, so each plane tells which frame
        // is being shown; both the last luminance byte and a chroma byte are checked.
        EXPECT_EQ(movie.YPlane()[14], 10 * movie.stepper().current());
        EXPECT_EQ(movie.UPlane()[1], 10 * movie.stepper().current() + 1);
        EXPECT_EQ(movie.VPlane()[0], 10 * movie.stepper().current() + 2);
        shown.push_back(movie.stepper().current());
        movie.Step();
    }
    // The last frame and the first each show twice at the turns, six frames in all.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 2, 1, 0}));
    EXPECT_EQ(movie.frames_shown(), 6);
    // Release is called twice to check that a second call is accepted.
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
    // The -1 comes back as loops_left, and with no reversing, two steps over two frames wrap back
    // to frame 0.
    movie.Load(log, name, -1, false);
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
    // The header promises two 5 x 3 colour frames of 15 + 2 + 2 = 19 bytes each, 38 bytes, but
    // only 37 follow, so the second frame is one byte short.
    Bytes short_movie;
    for (uint32_t value : {kLuvSignature, 5u, 3u, 2u, 0u}) PutU32(short_movie, value);
    short_movie.resize(20 + 37);
    const Case cases[] = {
        {"absent.luv", {}, false, "Could not open file for reading", 1},
        // Neither a LUV movie nor one FFmpeg reads: FFmpeg's reason on a line of its own first.
        {"bad.luv", {'L', 'U', 'V', 0}, true, "Bad LUV signature", 2},
        {"short.luv", short_movie, true, "Could not read correct number of bytes from file", 3},
    };
    for (const Case& c : cases) {
        const std::string name = folder.File(c.file);
        if (c.write) WriteBytes(name, c.bytes);
        LogFile log;
        Movie movie;
        testing::internal::CaptureStdout();
        try {
            movie.Load(log, name, 1, false);
            ADD_FAILURE() << "expected a failure for " << c.file;
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), c.message);
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        // The cases differ in the number of lines printed before the throw as well as in the text.
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), c.lines) << printed;
        if (c.lines == 2) {
            EXPECT_NE(printed.find("\nCould not open " + name + ": Invalid data found when processing input\n"),
                      std::string::npos)
                << printed;
        }
    }
}

TEST(Movie, MovieOfAnotherFormatIsDecodedIntoTheSameFramesAndReportedAlike) {
    TestFolder folder;
    const std::string name = folder.File("clip.mkv");
    // A 6 x 4 movie of 3 frames has chroma planes of 3 x 2 = 6 bytes; LuvChroma derives those from
    // the source planes for the comparison.
    const test::TestVideo video = test::MakeTestVideo(6, 4, 3);
    test::WriteTestMovie(name, "ffv1", video);
    LogFile log;
    Movie movie;
    testing::internal::CaptureStdout();
    movie.Load(log, name, 1, false);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Reading \"" + name + "\" header...\n6 X 4, 12 bpp, 3 frames\nLoading frames into memory...\n");
    EXPECT_EQ(movie.frames(), 3);
    EXPECT_EQ(movie.UPlaneSize(), 6);
    std::vector<int> shown;
    // There is no cap here: with one loop and no reversing, the movie has to finish after a single
    // forward pass.
    while (!movie.stepper().finished()) {
        const std::vector<Bytes>& source = video.frames.at(static_cast<std::size_t>(movie.stepper().current()));
        EXPECT_EQ(Bytes(movie.YPlane(), movie.YPlane() + 24), source[0]);
        EXPECT_EQ(Bytes(movie.UPlane(), movie.UPlane() + 6), test::LuvChroma(source[1], 6, 4));
        EXPECT_EQ(Bytes(movie.VPlane(), movie.VPlane() + 6), test::LuvChroma(source[2], 6, 4));
        shown.push_back(movie.stepper().current());
        movie.Step();
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2}));
    movie.Release();
}

}  // namespace
}  // namespace lumora
