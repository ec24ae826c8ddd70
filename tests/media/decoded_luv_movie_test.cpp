#include "media/decoded_luv_movie.h"

#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "base/log_file.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_movie_writer.h"

namespace lumora {
namespace {

using test::Bytes;

int stop_checks = 0;
bool StopOnThirdCheck() { return ++stop_checks == 3; }

// A run asked to stop while its movie is decoded stops decoding there: the frames so far are in,
// the rest of the movie's memory is left as it is, and its size still says the whole movie.
TEST(DecodedLuvMovie, StopsDecodingWhenAskedTo) {
    test::TestFolder folder;
    const std::string name = folder.File("five.mkv");
    const test::TestVideo video = test::MakeTestVideo(8, 6, 5, "gray");
    test::WriteTestMovie(name, "ffv1", video);
    LogFile log;
    LuvFile luv;
    DecodedLuvMovie decoded(log, name, &luv);
    EXPECT_EQ(luv.width, 8);
    EXPECT_EQ(luv.height, 6);
    EXPECT_EQ(luv.frames, 5);
    EXPECT_EQ(luv.grey, 1);
    EXPECT_EQ(luv.buffer, nullptr);  // nothing allocated before the frames are read

    testing::internal::CaptureStdout();
    decoded.ReadFrames(StopOnThirdCheck);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(stop_checks, 3);
    EXPECT_EQ(luv.frames, 5);
    EXPECT_EQ(Bytes(luv.y_planes[1], luv.y_planes[1] + 48), video.frames[1][0]);
    FreeLuvFile(&luv);
}

}  // namespace
}  // namespace lumora
