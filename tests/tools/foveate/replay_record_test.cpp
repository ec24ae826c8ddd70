// A live run's timing record read back for a replay: the columns taken by name, the rows that start a
// new movie frame, and the records that cannot be replayed, each named by its line.
#include "tools/foveate/replay_record.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/failure.h"
#include "tests/support/test_folder.h"

namespace lumora {
namespace {

using test::TestFolder;
using test::WriteFile;

constexpr const char* kHeader =
    "frame,movie_frame,gaze_x,gaze_y,sample_us,work_start_us,work_end_us,present_us,interval_us,missed\n";
// Records of earlier runs had these columns alone; a replay of them takes every row as a step of the
// movie.

TEST(ReplayRecord, RowsGiveTheMovieFrameAndTheGazeOfEveryFrameShown) {
    TestFolder folder;
    const std::string file = folder.File("timing.csv");
    WriteFile(file, std::string(kHeader) + "0,0,10,-20,5,1,2,3,0,0\r\n1,1,11,21,5,1,2,3,16,0\n\n2,1,12,22,5,1,2,3,16,1\n");
    const ReplayRecord record(file);
    ASSERT_EQ(record.rows().size(), 3u);
    EXPECT_EQ(record.rows()[0].gaze_y, -20);
    EXPECT_EQ(record.rows()[2].movie_frame, 1);
    EXPECT_EQ(record.rows()[2].gaze_x, 12);
    // Without a movie_step column every row was a step of the movie, the repeated frame included.
    for (const ReplayRecord::Row& row : record.rows()) EXPECT_TRUE(row.new_movie_frame);
    EXPECT_NO_THROW(record.CheckMovieFrames(2));
}

TEST(ReplayRecord, AHeldMovieFrameIsNoNewFrame) {
    TestFolder folder;
    const std::string file = folder.File("timing.csv");
    WriteFile(file, "movie_frame,gaze_x,gaze_y,movie_step\n3,0,0,0\n3,1,1,0\n3,2,2,1\n4,3,3,2\n");
    const ReplayRecord record(file);
    ASSERT_EQ(record.rows().size(), 4u);
    EXPECT_TRUE(record.rows()[0].new_movie_frame);
    EXPECT_FALSE(record.rows()[1].new_movie_frame);
    EXPECT_TRUE(record.rows()[2].new_movie_frame);  // a reverse movie's turning frame, shown again
    EXPECT_TRUE(record.rows()[3].new_movie_frame);
}

TEST(ReplayRecord, RecordsThatCannotBeReplayedAreNamedByLineAndReason) {
    const struct {
        const char* name;
        std::string text;
        int frames;
        const char* message;  // after the file's name
    } cases[] = {
        {"not a record", "x,y\n1,2\n", 10, ":1: not a timing record (lumora --timing-log)"},
        {"short row", std::string(kHeader) + "0,0,1,1\n", 10, ":2: 4 fields where the header names 10"},
        {"not a number", std::string(kHeader) + "0,0,1,1,5,1,2,3,0,0\n1,one,1,1,5,1,2,3,0,0\n", 10,
         ":3: movie_frame \"one\" is not a whole number"},
        {"negative frame", std::string(kHeader) + "0,-1,1,1,5,1,2,3,0,0\n", 10, ":2: movie_frame -1 is negative"},
        {"no frame", kHeader, 10, ": the timing record has no frame"},
        {"another movie", std::string(kHeader) + "0,0,1,1,5,1,2,3,0,0\n1,9,1,1,5,1,2,3,0,0\n", 5,
         ":3: movie frame 9, but the movie has 5 frames: the record was made with another movie"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        const std::string file = folder.File("timing.csv");
        WriteFile(file, c.text);
        try {
            ReplayRecord(file).CheckMovieFrames(c.frames);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message().rfind(file + c.message, 0), 0u) << failure.message();
        }
    }
}

TEST(ReplayRecord, OnlyARegularFileIsReadAndNothingElseWaits) {
    // A folder read as a record without a header, a FIFO held the open until a writer came and
    // /dev/zero was read for ever: each now fails as a file that does not open.
    TestFolder folder;
    std::filesystem::create_directory(folder / "folder");
    ASSERT_EQ(::mkfifo(folder.File("fifo").c_str(), 0600), 0);  // no writer: opening must not wait
    for (const std::string& file : {folder.File("absent.csv"), folder.File("folder"), folder.File("fifo"),
                                    std::string("/dev/zero")}) {
        try {
            ReplayRecord record(file);
            ADD_FAILURE() << file << " was read";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), "Could not open the timing record \"" + file + "\" for reading");
        }
    }
}

}  // namespace
}  // namespace lumora
