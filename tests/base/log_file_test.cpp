/*
 * Exercises LogFile through its public calls, using a fresh logger in each test. Print goes to
 * standard output and to the open file, PrintLogOnly goes to the file alone, and a write made
 * before Open goes nowhere. With the console off, Print lines are kept for TakeKeptLines instead
 * of being shown. A failed open throws Failure and leaves the logger closed. A failed write is
 * recorded in write_failure while console output carries on.
 */
#include "base/log_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/failure.h"

namespace lumora {
namespace {

// Reads in binary mode so the comparison sees exactly the bytes the logger wrote, newlines
// included.
std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LogFile, PrintReachesConsoleAndFileLogOnlyReachesFileOnly) {
    // mkdtemp rewrites the trailing XXXXXX in place, so the template has to live in a writable
    // std::string buffer.
    std::string folder = (std::filesystem::temp_directory_path() / "lumora-log-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const auto path = std::filesystem::path(folder) / "log.txt";
    LogFile log;
    log.PrintLogOnly("dropped %d\n", 1);  // no file yet: goes nowhere
    log.Open(path.string());
    testing::internal::CaptureStdout();
    log.Print("frame %d\n", 7);
    log.PrintLogOnly("echo %s\n", "only");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "frame 7\n");
    // Every write is already flushed: the file is complete while the logger is still open.
    EXPECT_EQ(ReadAll(path), "frame 7\necho only\n");
    log.Open(path.string());  // reopening truncates
    EXPECT_EQ(ReadAll(path), "");
    log.Close();
    std::filesystem::remove_all(folder);
}

TEST(LogFile, WithTheConsoleOffPrintIsKeptForTheHostAndStillReachesTheFile) {
    std::string folder = (std::filesystem::temp_directory_path() / "lumora-log-XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const auto path = std::filesystem::path(folder) / "log.txt";
    LogFile log;
    log.Open(path.string());
    log.set_console(false);
    testing::internal::CaptureStdout();
    log.Print("map.bmp: %s\n", "no such file");
    log.Print("frame %d\n", 2);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(log.TakeKeptLines(), "map.bmp: no such file\nframe 2\n");
    EXPECT_EQ(log.TakeKeptLines(), "");  // taken once
    EXPECT_EQ(ReadAll(path), "map.bmp: no such file\nframe 2\n");
    log.Close();
    std::filesystem::remove_all(folder);
}

TEST(LogFile, UnwritableFileThrowsItsMessage) {
    LogFile log;
    try {
        // A folder that does not exist makes the open fail before any file handle is kept, so
        // IsOpen must stay false afterwards.
        log.Open("/nonexistent-folder/log.txt");
        FAIL() << "expected a failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Could not open log file for writing");
    }
    EXPECT_FALSE(log.IsOpen());
}

// Opening /dev/full succeeds but each write to it fails with ENOSPC, whose text is expected in
// write_failure; /dev/null takes every write, so its recorded failure stays empty.
TEST(LogFile, FailedWriteIsKeptForTheEndOfTheRunAndTheConsoleGoesOn) {
    const struct {
        std::string name;
        std::string failure;
    } cases[] = {{"/dev/full", "/dev/full: No space left on device"}, {"/dev/null", ""}};
    for (const auto& c : cases) {
        LogFile log;
        log.Open(c.name);
        testing::internal::CaptureStdout();
        log.Print("first %d\n", 1);
        log.PrintLogOnly("echo\n");
        log.Print("second\n");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "first 1\nsecond\n") << c.name;
        EXPECT_EQ(log.write_failure(), c.failure) << c.name;
        log.Close();
        // The recorded failure outlives Close, so it can still be reported at the end of the run.
        EXPECT_EQ(log.write_failure(), c.failure) << c.name;
    }
}

}  // namespace
}  // namespace lumora
