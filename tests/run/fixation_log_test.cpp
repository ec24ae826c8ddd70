/*
 * Tests FixationLog against real files in a fresh temporary folder per test: Open prints an
 * announcement line on stdout, Write records three right-aligned six-character fields per line,
 * and Close puts the file under its name. An empty name makes every call do nothing, a file that
 * cannot be opened throws Failure from Open, and a write error throws Failure by Close at the
 * latest, with the system's reason printed first.
 */
#include "run/fixation_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "base/failure.h"
#include "base/log_file.h"

namespace lumora {
namespace {

class FixationLogTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the trailing XXXXXX in place, so the string names the created folder
        // afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "lumora-fixlog-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    std::string ReadAll(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path folder_;
    LogFile log_;
};

TEST_F(FixationLogTest, WritesSixWideRecordsAndAnnouncesTheFile) {
    const auto path = folder_ / "fixations.txt";
    {
        // The earlier content must be gone after Close, so the log replaces the file rather than
        // appending to it.
        std::ofstream(path) << "old content\n";
    }
    FixationLog fixation_log;
    testing::internal::CaptureStdout();
    fixation_log.Open(path.string(), log_);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Opening fixation log file \"" + path.string() + "\"...\n");
    fixation_log.Write(12, 345, 1);
    fixation_log.Write(-7, 1234567, 1);
    fixation_log.Close();
    // Fields have no separator: -7 fills its six places and the seven digits of 1234567 run
    // straight on after it.
    EXPECT_EQ(ReadAll(path), "    12   345     1\n    -71234567     1\n");
}

TEST_F(FixationLogTest, EmptyNameMeansNoFileAndNoLine) {
    FixationLog fixation_log;
    testing::internal::CaptureStdout();
    fixation_log.Open("", log_);
    fixation_log.Write(1, 2, 1);
    fixation_log.Close();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

TEST_F(FixationLogTest, UnwritableFileFails) {
    FixationLog fixation_log;
    testing::internal::CaptureStdout();
    try {
        // The folder "missing" does not exist, so opening fails.
        fixation_log.Open((folder_ / "missing" / "log.txt").string(), log_);
        FAIL() << "expected a failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Could not open fixation log file for writing");
    }
    // Ends the capture begun above, so it does not run on into later tests.
    testing::internal::GetCapturedStdout();
}

TEST_F(FixationLogTest, RecordsReachTheFileWithinASecond) {
    const auto path = folder_ / "fixations.txt";
    FixationLog fixation_log;
    testing::internal::CaptureStdout();
    fixation_log.Open(path.string(), log_);
    testing::internal::GetCapturedStdout();
    fixation_log.Write(1, 2, 1);
    // Waiting more than a second before the second record means both are on disk by the time it
    // returns.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    fixation_log.Write(3, 4, 1);
    // Still open and not yet under its name: a temporary name beside it, or none at all.
    std::filesystem::path temporary;
    // Keeps the last entry; the folder holds nothing but the log's file.
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) temporary = entry.path();
    if (temporary.empty()) {
        const std::string prefix = std::filesystem::canonical(folder_).string() + "/";
        // An unnamed file is found among this process's descriptors whose link leads into the
        // folder, compared on the canonical path the links hold; reading through the descriptor
        // link reads that file.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code unreadable;
            if (std::filesystem::read_symlink(entry.path(), unreadable).string().starts_with(prefix)) {
                temporary = entry.path();
            }
        }
    } else {
        EXPECT_EQ(temporary.filename().string().rfind("fixations.txt.part-", 0), 0u) << temporary;
    }
    ASSERT_FALSE(temporary.empty());
    EXPECT_EQ(ReadAll(temporary), "     1     2     1\n     3     4     1\n");
    fixation_log.Close();
    EXPECT_EQ(ReadAll(path), "     1     2     1\n     3     4     1\n");
    // Once closed, only the named file remains: no temporary is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_F(FixationLogTest, FailedWriteEndsTheRunWithTheReasonOnTheLineBefore) {
    FixationLog fixation_log;
    testing::internal::CaptureStdout();
    // /dev/full opens, but every write to it fails with ENOSPC.
    fixation_log.Open("/dev/full", log_);
    try {
        // Buffered records fail at the latest when the log is closed.
        for (int i = 0; i < 10; ++i) fixation_log.Write(i, i, 1);
        fixation_log.Close();
        FAIL() << "expected a failure";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Could not write fixation log file");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Opening fixation log file \"/dev/full\"...\n/dev/full: No space left on device\n");
}

}  // namespace
}  // namespace lumora
