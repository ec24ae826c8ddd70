/*
 * Tests the file kind of `FixationSource` and its `FileFixationDriver`. Each query reads the next
 * line and takes its first two numbers as the position. Lines with fewer than two numbers are
 * skipped, and reading wraps to the top at the end of the file. Each read takes and releases a
 * lock on the file. `LockingWriter` runs in a forked process and holds a conflicting `fcntl` lock.
 * This shows that a query times out while that lock is held, and that the source holds no lock
 * between queries.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "fixation/file_driver.h"
#include "fixation/fixation_source.h"
#include "tests/fixation/test_support.h"

namespace lumora {
namespace {

constexpr VideoGeometry kScreen{640, 480, 160, 120, 480, 360};

void WriteFile(const std::string& path, const std::string& content) {
    // The stream truncates any earlier content, so each call leaves exactly `content` in the file.
    std::ofstream(path, std::ios::binary) << content;
}

class FileSource : public ::testing::Test {
protected:
    std::unique_ptr<FixationSource> OpenSource(const std::string& content) {
        WriteFile(path_, content);
        return OpenExisting(path_);
    }
    std::unique_ptr<FixationSource> OpenExisting(const std::string& path) {
        FixationSettings settings;
        settings.kind = FixationKind::File;
        settings.file_name = path;
        settings.movie_width = 320;
        settings.movie_height = 240;
        return std::make_unique<FixationSource>(settings, log_, cursor_);
    }
    // The fixations of `count` successive queries, as "x,y" texts.
    std::vector<std::string> Play(FixationSource& source, int count) {
        std::vector<std::string> seen;
        for (int i = 0; i < count; ++i) {
            source.Query(kScreen, 0, 0);
            seen.push_back(std::to_string(source.x()) + "," + std::to_string(source.y()));
        }
        return seen;
    }

    test::TestFolder dir_;
    std::string path_ = dir_.File("fixations.txt");
    LogFile log_;
    test::RecordingCursor cursor_;
};

TEST_F(FileSource, PlaysTheLinesBackAndStartsAgainAtTheTop) {
    using Lines = std::vector<std::string>;
    const Lines expected{"10,20", "30,40", "10,20", "30,40", "10,20"};
    EXPECT_EQ(Play(*OpenSource("10 20 3\n30 40\n"), 5), expected);
    EXPECT_EQ(Play(*OpenSource("10 20 3\r\n30 40\r\n"), 5), expected);
    EXPECT_EQ(Play(*OpenSource("10 20 3\n30 40"), 5), expected) << "last line without a break";
    // Numbers after the second are ignored. After -5, 7 the lines "50", "" and "x 1 2" give no
    // pair, so reading wraps to the top and returns -5, 7 again.
    EXPECT_EQ(Play(*OpenSource("  -5\t+7 1 99\n50\n\nx 1 2\n"), 2), (Lines{"-5,7", "-5,7"}))
        << "the single number, the empty line and the text line are skipped";
    // Values beyond 32 bits are clamped to the int32 limits and not wrapped.
    EXPECT_EQ(Play(*OpenSource("4294967306 -4294967306\n"), 1), (Lines{"2147483647,-2147483648"}));
}

TEST_F(FileSource, FollowsAWriterThatRewritesItsSingleLine) {
    // Reading goes on where it stopped, so a writer keeps its line's length fixed.
    auto source = OpenSource("     1     2     0\n");
    EXPECT_EQ(Play(*source, 1), std::vector<std::string>{"1,2"});
    WriteFile(path_, "   300   200     5\n");
    // After the single line, reading wraps to the top and finds the rewritten text on both
    // queries.
    EXPECT_EQ(Play(*source, 2), (std::vector<std::string>{"300,200", "300,200"}));
}

TEST_F(FileSource, SplitsALineAt128Characters) {
    // 126 blanks and "12" fill the first 128 characters (one number: skipped); the rest of the line
    // is read as the next line.
    const std::string filled = std::string(126, ' ') + "12";
    EXPECT_EQ(Play(*OpenSource(filled + " 34\n7 8\n"), 2), (std::vector<std::string>{"7,8", "7,8"}));
    // This time the rest of the split line holds two numbers, so "34 56" is a fixation of its own.
    EXPECT_EQ(Play(*OpenSource(filled + " 34 56\n7 8\n"), 2), (std::vector<std::string>{"34,56", "7,8"}));
}

// The count is how many numbers are read from the start before the first thing that is not a
// number. "1 x 3" stops at "x" and gives 1, "7,8" stops at the comma, a lone "-" gives 0, and
// "99999999999" still counts as a number.
TEST(FixationLine, CountsTheNumbersLikeScanf) {
    struct Case {
        const char* text;
        int count;
    } const cases[] = {{"1 2 3", 3}, {"1 2", 2},        {"1", 1},          {"", 0},
                       {"1 x 3", 1}, {"  -4\t5 6 7", 3}, {"- 4 5", 0},      {"+4 -5", 2},
                       {"7,8", 1},   {"99999999999 2", 2}};
    for (const Case& c : cases) {
        FixationLine line;
        // `length` alone bounds the text; the copy carries no terminator.
        line.length = std::strlen(c.text);
        std::memcpy(line.text.data(), c.text, line.length);
        std::array<std::int32_t, 3> numbers{};
        EXPECT_EQ(ScanFixationNumbers(line, numbers), c.count) << c.text;
    }
}

TEST_F(FileSource, FailsWithoutAValidLine) {
    // An empty file, a single number, blank CRLF lines and text lines all hold no usable pair.
    for (const std::string content : {"", "50\n", "\r\n\r\n", "a b c\n"}) {
        auto source = OpenSource(content);
        EXPECT_EQ(test::FailureOf([&] { source->Query(kScreen, 0, 0); }),
                  "A valid x, y, pupil_diameter triplet was not found")
            << "content: " << content;
        // The failed query leaves the start position at the movie centre.
        EXPECT_EQ(source->x(), 160);
        EXPECT_EQ(source->y(), 120);
    }
}

TEST_F(FileSource, RefusesAMissingOrUnnamedFile) {
    EXPECT_EQ(test::FailureOf([&] { OpenExisting(dir_.File("missing.txt")); }),
              "Could not open specified fixation source file for reading");
    // A folder opens for reading on this system, but holds no lines.
    EXPECT_EQ(test::FailureOf([&] { OpenExisting(dir_.File(".")); }),
              "Could not open specified fixation source file for reading");
    EXPECT_EQ(test::FailureOf([&] { OpenExisting(""); }),
              "A valid fixation source filename was not specified");
}

// A second process that tries once for the writer's lock over the same range and, when it got it,
// holds it until this object goes.
class LockingWriter {
public:
    explicit LockingWriter(const std::string& path) {
        int ready[2];
        int release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) std::abort();
        // `fcntl` record locks held by one process don't conflict with each other, so the
        // competing lock must come from a second process.
        child_ = ::fork();
        if (child_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int descriptor = ::open(path.c_str(), O_RDWR);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            lock.l_whence = SEEK_SET;
            // Starting at byte 0, this covers 4294967295 bytes. `F_SETLK` does not wait: it fails
            // at once when a conflicting lock is held.
            lock.l_len = static_cast<off_t>(0xFFFFFFFFu);
            // The child reports 'L' when it holds the lock and 'E' when the open or the lock
            // failed.
            const char status = (descriptor >= 0 && ::fcntl(descriptor, F_SETLK, &lock) == 0) ? 'L' : 'E';
            if (::write(ready[1], &status, 1) != 1) ::_exit(2);
            char go = 0;
            // This blocks until the parent closes its write end of `release`, which ends the read
            // and lets the child exit.
            if (::read(release[0], &go, 1) < 0) ::_exit(3);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char status = 0;
        // `locked_` is true only when the child answered 'L'. A closed pipe or 'E' leaves it
        // false.
        locked_ = ::read(ready[0], &status, 1) == 1 && status == 'L';
        ::close(ready[0]);
    }
    // Closing `release_` lets the child leave its read and exit, dropping its lock. `waitpid` then
    // reaps it, so the lock is gone before the next step.
    ~LockingWriter() {
        ::close(release_);
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    bool locked() const { return locked_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool locked_ = false;
};

TEST_F(FileSource, GivesUpWhenTheWriterHoldsTheLock) {
    auto source = OpenSource("10 20 3\n30 40\n");
    {
        LockingWriter writer(path_);
        ASSERT_TRUE(writer.locked());
        EXPECT_EQ(test::FailureOf([&] { source->Query(kScreen, 0, 0); }),
                  "Could not lock file.  The operation timed out.");
    }
    // Once the writer lets go, reading goes on where it was.
    EXPECT_EQ(Play(*source, 1), std::vector<std::string>{"10,20"});
}

TEST_F(FileSource, ReadsWithoutTheLockWhenAskedTo) {
    WriteFile(path_, "10 20 3\n30 40\n");
    // With no locking, the driver reads while another process holds a write lock on the file.
    FileFixationDriver offline(path_, FixationFileLock::None);
    LockingWriter writer(path_);
    ASSERT_TRUE(writer.locked());
    std::int32_t x = 0;
    std::int32_t y = 0;
    offline.ReadNext(x, y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 20);
    EXPECT_EQ(test::FailureOf([] { FileFixationDriver unnamed("", FixationFileLock::None); }),
              "A valid fixation source filename was not specified");
}

TEST_F(FileSource, ReleasesTheLockAfterEveryQuery) {
    auto source = OpenSource("10 20 3\n");
    Play(*source, 1);
    // The child can only take the lock if the finished query released it.
    LockingWriter writer(path_);
    EXPECT_TRUE(writer.locked());
}

TEST_F(FileSource, ReleasesTheLockWhenAQueryFails) {
    auto source = OpenSource("50\n");
    EXPECT_ANY_THROW(source->Query(kScreen, 0, 0));
    // A query that throws must release the lock too, or the child could not take it.
    LockingWriter writer(path_);
    EXPECT_TRUE(writer.locked());
}

}  // namespace
}  // namespace lumora
