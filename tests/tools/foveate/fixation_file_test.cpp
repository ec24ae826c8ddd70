/*
 * Checks FixationFile and ParseFixationLine against small text files in a TestFolder. Fixations
 * opens a file and records `count` successive Query results, which shows the usable lines replayed
 * in order and wrapping back to the start. Failures are caught as Failure and compared by their
 * message.
 */
#include "tools/foveate/fixation_file.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "tests/support/test_folder.h"

namespace lumora {
namespace {

using test::Bytes;
using test::TestFolder;
using test::WriteBytes;

// Every call rewrites the same fixations.txt, so the loops reuse one file name.
std::string WriteText(const TestFolder& folder, const std::string& text) {
    const std::string name = folder.File("fixations.txt");
    WriteBytes(name, Bytes(text.begin(), text.end()));
    return name;
}

std::vector<std::pair<int, int>> Fixations(const std::string& file_name, int count) {
    FixationFile file(file_name);
    std::vector<std::pair<int, int>> result;
    for (int i = 0; i < count; ++i) {
        int x = -1, y = -1;
        file.Query(&x, &y);
        result.emplace_back(x, y);
    }
    return result;
}

TEST(FixationFile, PlaysTheLinesBackOnePerFrameAndStartsAgain) {
    TestFolder folder;
    // Each text holds two usable lines, (10, 20) and (30, 40), mixed with CRLF endings, tabs,
    // blank lines, a line starting with a word, a lone number and extra numbers. Four queries show
    // playback starting again after the second line.
    const std::vector<std::pair<int, int>> expected = {{10, 20}, {30, 40}, {10, 20}, {30, 40}};
    for (const char* text : {"10 20 3\n30 40\n", "10 20 3\r\n30 40\r\n", "10 20 3\n50\n30\t40",
                             "\n  10   20\n\nx 1 2\n30 40 7 9\n"}) {
        EXPECT_EQ(Fixations(WriteText(folder, text), 4), expected) << text;
    }
    // A one-line file repeats that line, and a leading + or - sign is read.
    EXPECT_EQ(Fixations(WriteText(folder, "-5 +7\n"), 2), (std::vector<std::pair<int, int>>{{-5, 7}, {-5, 7}}));
}

TEST(FixationFile, SplitsLinesLongerThan128Characters) {
    TestFolder folder;
    // 126 blanks and "12" fill the first line (one number: skipped); " 34 56" is the next line.
    const std::string text = std::string(126, ' ') + "12 34 56\n7 8\n";
    EXPECT_EQ(Fixations(WriteText(folder, text), 2), (std::vector<std::pair<int, int>>{{34, 56}, {7, 8}}));
}

TEST(FixationFile, FailsWithoutAnyUsableLine) {
    TestFolder folder;
    // An empty file, a line with one number and lines without numbers all fail on the first Query
    // rather than when the file is opened.
    for (const char* text : {"", "50\n", "a b\n\n"}) {
        FixationFile file(WriteText(folder, text));
        int x, y;
        try {
            file.Query(&x, &y);
            ADD_FAILURE() << "no failure for \"" << text << "\"";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), "A valid x, y, pupil_diameter triplet was not found");
        }
    }
}

TEST(FixationFile, RefusesAMissingOrUnnamedFile) {
    TestFolder folder;
    struct Case {
        std::string name;
        const char* message;
    } const cases[] = {{"", "A valid fixation source filename was not specified"},
                       {folder.File("none.txt"), "Could not open specified fixation source file for reading"}};
    for (const Case& c : cases) {
        try {
            FixationFile file(c.name);
            ADD_FAILURE() << "no failure for " << c.name;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.message(), c.message);
        }
    }
}

TEST(FixationLine, CountsTheNumbersLikeScanf) {
    struct Case {
        const char* line;
        int found;
    } const cases[] = {{"1 2 3", 3}, {"1 2", 2}, {"1", 1}, {"", 0}, {"1 x 3", 1},
                       {"  -4\t5 6 7", 3}, {"- 4 5", 0}, {"99999999999 2", 2}};
    for (const Case& c : cases) {
        int x = 0, y = 0, pupil = 0;
        EXPECT_EQ(ParseFixationLine(c.line, &x, &y, &pupil), c.found) << c.line;
    }
    int x = 0, y = 0, pupil = 0;
    // Out-of-range values saturate, so 99999999999 becomes 2147483647 and its negative becomes
    // -2147483648.
    ParseFixationLine("99999999999 -99999999999", &x, &y, &pupil);
    EXPECT_EQ(x, 2147483647);
    EXPECT_EQ(y, -2147483647 - 1);
}

}  // namespace
}  // namespace lumora
