/*
 * Checks that an earlier run's file is renamed aside under its modification time, with a numeric
 * suffix once that name is taken, and that missing, empty, special, linked and device paths are
 * left where they are. Read and Write are whole-file helpers. Date sets both access and
 * modification time to one fixed local second, so the expected names are known in advance.
 */
#include "platform/earlier_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/test_folder.h"

namespace lumora {
namespace {

std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::filesystem::path& path, const std::string& text) { std::ofstream(path) << text; }

// Dates the file 2026-03-04 05:06:07 local time.
void Date(const std::filesystem::path& path) {
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    // Both entries get the same mktime result, and tm_isdst of -1 asks mktime to work out whether
    // daylight saving applies at that local time.
    const timeval times[2] = {{std::mktime(&local), 0}, {std::mktime(&local), 0}};
    ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(EarlierFile, EarlierRunsAreKeptUnderTheirDatesAndNothingElseMoves) {
    test::TestFolder folder;
    const std::filesystem::path log = folder / "lmrlogfile.txt";
    // Three earlier runs at the same second: each keeps its own name.
    for (const char* run : {"first\n", "second\n", "third\n"}) {
        Write(log, run);
        Date(log);
        // The returned path is read back to show the content moved with the rename.
        const std::string kept = KeepEarlierFile(log.string());
        EXPECT_FALSE(std::filesystem::exists(log)) << run;
        EXPECT_EQ(Read(kept), run);
    }
    EXPECT_EQ(Read(folder / "lmrlogfile-20260304-050607.txt"), "first\n");
    // A clash on the same second gets "-2", then "-3", put before the extension.
    EXPECT_EQ(Read(folder / "lmrlogfile-20260304-050607-2.txt"), "second\n");
    EXPECT_EQ(Read(folder / "lmrlogfile-20260304-050607-3.txt"), "third\n");

    // A name without an extension, in a folder with a dot in its name.
    std::filesystem::create_directory(folder / "run.d");
    Write(folder / "run.d" / "log", "x");
    Date(folder / "run.d" / "log");
    // The stamp goes at the end of the base name, not after the dot in the folder's name.
    EXPECT_EQ(KeepEarlierFile((folder / "run.d" / "log").string()), (folder / "run.d" / "log-20260304-050607").string());

    // What is not an earlier run's record stays where it is.
    Write(folder / "empty.txt", "");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    Write(folder / "target.txt", "target");
    std::filesystem::create_symlink(folder / "target.txt", folder / "link.txt");
    for (const std::string name : {"absent.txt", "empty.txt", "fifo", "link.txt"}) {
        EXPECT_EQ(KeepEarlierFile((folder / name).string()), "") << name;
    }
    EXPECT_EQ(KeepEarlierFile("/dev/null"), "");
    EXPECT_EQ(KeepEarlierFile(""), "");
    EXPECT_TRUE(std::filesystem::exists(folder / "empty.txt"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.txt"));
    EXPECT_EQ(Read(folder / "target.txt"), "target");
}

}  // namespace
}  // namespace lumora
