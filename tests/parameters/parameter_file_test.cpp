/*
 * Tests the keyword-table reader. SplitParameterLine splits one line, FindKeyword picks a table
 * row by name, AssignValue converts text into the row's field, and ReadParameterFile ties these
 * together line by line, running each row's change action and reporting unknown keywords with
 * their line number. EchoParameters writes the table back to the log, and ClosestWord with
 * EditDistance supply the suggestions in the notes. Most tests share one fixture whose Table binds
 * rows to its own fields, so each effect is read straight from a field.
 */
#include "parameters/parameter_file.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <vector>

#include "base/failure.h"
#include "parameters/closest_word.h"
#include "tests/support/failure_of.h"
#include "tests/support/test_folder.h"

namespace lumora {
namespace {

using test::FailureOf;
using test::ReadFile;
using test::TestFolder;
using test::WriteFile;

// Separators are any run of spaces, tabs and '='. The value is the rest of the line without its
// newline, with trailing blanks kept, or the text inside a leading pair of quotes with whatever
// follows dropped.
TEST(SplitParameterLine, KeywordsValuesQuotesAndSkippedLines) {
    const struct {
        const char* line;
        bool carries_keyword;
        const char* keyword;
        const char* value;
    } cases[] = {
        {"loops 3\n", true, "loops", "3"},
        {"loops=3\n", true, "loops", "3"},
        {"\t loops \t= =\t==  3\n", true, "loops", "3"},
        {"loops 3 # three passes\n", true, "loops", "3 # three passes"},
        {"TITLE \"Walk in the park\"\n", true, "TITLE", "Walk in the park"},
        {"title \"Walk\" and more\n", true, "title", "Walk"},
        {"title Walk \"quoted\" end\n", true, "title", "Walk "},
        {"title \"\"\n", true, "title", ""},
        {"title  \n", true, "title", ""},
        {"title  trailing  \n", true, "title", "trailing  "},
        {"title\n", true, "title", ""},
        {"title", true, "title", ""},
        {"video_x1-5", true, "video_x1", "-5"},
        {"# a comment\n", false, "", ""},
        {"   # indented comment\n", false, "", ""},
        {"\n", false, "", ""},
        {"", false, "", ""},
        {"   \t\n", false, "", ""},
        {"-loops 3\n", false, "", "-loops 3"},
        {"= 3\n", false, "", "3"},
    };
    for (const auto& c : cases) {
        // Both start as "old", so each case shows the keyword is overwritten, with "" on lines
        // carrying none; the value is checked only when a keyword was found.
        std::string keyword = "old", value = "old";
        // In "video_x1-5" the keyword ends at the '-' with no separator, while lines opening with
        // '-' or '=' carry no keyword.
        EXPECT_EQ(SplitParameterLine(c.line, keyword, value), c.carries_keyword) << c.line;
        EXPECT_EQ(keyword, c.keyword) << c.line;
        if (c.carries_keyword) {
            EXPECT_EQ(value, c.value) << c.line;
        }
    }
}

class ParameterTableTest : public ::testing::Test {
protected:
    // One row per value type: a string whose change action counts calls, a 32-bit integer, a real
    // and a hexadecimal integer, then a second row reusing the name "loops".
    std::vector<KeywordEntry> Table() {
        return {
            MakeKeywordEntry("title", title_, [this] { ++title_changes_; }),
            MakeKeywordEntry("loops", loops_),
            MakeKeywordEntry("output_fps", fps_),
            MakeHexadecimalEntry("text_foreground", colour_),
            MakeKeywordEntry("loops", shadowed_),  // a later row with the same name is never found
        };
    }

    std::string title_ = "default";
    int title_changes_ = 0;
    std::int32_t loops_ = -1;
    // Bound to the repeated "loops" row; it stays 0 as long as lookups stop at the first row.
    std::int32_t shadowed_ = 0;
    double fps_ = 10000.0;
    std::uint32_t colour_ = 0xFFFFFF;
    TestFolder folder_;
};

// FindKeyword compares whole names without regard to case and returns the index of the first
// match, or -1; prefixes, extensions, the empty name and a 64-character name match nothing.
TEST_F(ParameterTableTest, FindKeywordIgnoresCaseAndTakesTheFirstRow) {
    const auto table = Table();
    EXPECT_EQ(FindKeyword("title", table), 0);
    EXPECT_EQ(FindKeyword("LOOPS", table), 1);
    EXPECT_EQ(FindKeyword("Text_Foreground", table), 3);
    EXPECT_EQ(FindKeyword("loop", table), -1);
    EXPECT_EQ(FindKeyword("loopsx", table), -1);
    EXPECT_EQ(FindKeyword("", table), -1);
    EXPECT_EQ(FindKeyword(std::string(64, 'a'), table), -1);
}

TEST_F(ParameterTableTest, AssignValueConvertsLikeTheCLibrary) {
    const auto table = Table();
    const struct {
        const char* text;
        std::int32_t integer;
        double real;
        std::uint32_t hexadecimal;
    } cases[] = {
        {"42", 42, 42.0, 0x42},
        {"  -7", -7, -7.0, 0xFFFFFFF9},
        {"+12abc", 12, 12.0, 0x12ABC},
        {"3 # note", 3, 3.0, 0x3},
        {"2.75", 2, 2.75, 0x2},
        {"ff0000", 0, 0.0, 0x00FF0000},
        {"0xFF0000", 0, 255.0 * 65536.0, 0x00FF0000},
        {"0x", 0, 0.0, 0x0},
        {"", 0, 0.0, 0x0},
        {"none", 0, 0.0, 0x0},
        {"- 5", 0, 0.0, 0x0},
        {"1e3", 1, 1000.0, 0x1E3},
        {"99999999999", INT32_MAX, 99999999999.0, 0xFFFFFFFF},
        {"-99999999999", INT32_MIN, -99999999999.0, 0xFFFFFFFF},
        {"123456789", 123456789, 123456789.0, 0xFFFFFFFF},
    };
    // Each text goes to the integer, real and base-16 rows in turn. "ff0000" is 0 as an integer
    // but 0xFF0000 in base 16, and "0xFF0000" is 0 as an integer yet 255 × 65536 as a real. "  -7"
    // wraps to 0xFFFFFFF9, and values beyond 32 bits, such as 0x123456789, saturate at INT32_MAX,
    // INT32_MIN or 0xFFFFFFFF.
    for (const auto& c : cases) {
        AssignValue(c.text, table[1]);
        AssignValue(c.text, table[2]);
        AssignValue(c.text, table[3]);
        EXPECT_EQ(loops_, c.integer) << c.text;
        EXPECT_DOUBLE_EQ(fps_, c.real) << c.text;
        EXPECT_EQ(colour_, c.hexadecimal) << c.text;
    }
}

TEST_F(ParameterTableTest, RealsUseADecimalPointWhateverTheLocale) {
    // A German locale (decimal comma) compiled into the scratch folder, so that the test does not
    // depend on the locales the machine has installed.
    const std::string command = "localedef -i de_DE -f UTF-8 '" + (folder_ / "de_DE.UTF-8").string() +
                                "' >/dev/null 2>&1";
    ::setenv("LOCPATH", folder_.path().c_str(), 1);
    // localedef builds the locale into the scratch folder, and LOCPATH makes setlocale look there;
    // if either step fails, the test is skipped rather than failed.
    if (std::system(command.c_str()) != 0 || std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "localedef could not make a locale with a decimal comma";
    }
    // With a decimal comma in force, strtod stops at the '.', so 29.0 proves the locale took
    // effect before AssignValue is tried.
    ASSERT_DOUBLE_EQ(std::strtod("29.97", nullptr), 29.0);  // the locale is in force
    AssignValue("29.97", Table()[2]);
    // Back to the "C" locale before checking, so the German locale does not remain for the rest of
    // the run.
    std::setlocale(LC_ALL, "C");
    EXPECT_DOUBLE_EQ(fps_, 29.97);
}

TEST_F(ParameterTableTest, TextsLongerThan511CharactersAndUnknownTypesAreRefused) {
    auto table = Table();
    AssignValue(std::string(511, 'x'), table[0]);
    EXPECT_EQ(title_.size(), 511u);
    // 511 characters is the longest accepted string, and the refused 512-character value leaves
    // the field as it was.
    EXPECT_EQ(FailureOf([&] { AssignValue(std::string(512, 'y'), table[0]); }),
              "The value of title is longer than 511 characters");
    EXPECT_EQ(title_, std::string(511, 'x'));

    // A type value outside the row kinds makes assigning and echoing fail, each with its own
    // message.
    table[1].type = static_cast<ValueType>(4);
    EXPECT_EQ(FailureOf([&] { AssignValue("3", table[1]); }), "Invalid keyword type");
    LogFile log;
    EXPECT_EQ(FailureOf([&] { EchoParameters(table, log); }), "Invalid value type");
}

TEST_F(ParameterTableTest, ReadParameterFileAssignsEveryOccurrenceAndRunsTheChangeAction) {
    const auto path = folder_ / "p.lmr";
    WriteFile(path,
              "# settings\r\n"
              "\r\n"
              "Title \"first\"\r\n"
              "loops 2\n"
              "title last\r\n"
              "output_fps=29.97\n"
              "TEXT_FOREGROUND 0x00ff00");
    // Each occurrence is assigned in file order and runs the change action, so title ends as the
    // later value with two changes counted; keywords match in any case, and the final line without
    // a newline is still read.
    ReadParameterFile(path.string(), Table());
    EXPECT_EQ(title_, "last");  // the carriage return of a Windows line end is not part of the value
    EXPECT_EQ(title_changes_, 2);
    EXPECT_EQ(loops_, 2);
    EXPECT_EQ(shadowed_, 0);
    EXPECT_DOUBLE_EQ(fps_, 29.97);
    EXPECT_EQ(colour_, 0x00FF00u);
}

TEST_F(ParameterTableTest, ReadParameterFileFailures) {
    const auto path = folder_ / "p.lmr";
    const struct {
        std::string content;
        std::string message;
    } cases[] = {
        {"# one\n\n-skipped\nloops 2\nframes 10\nloops 3\n", "Unrecognized keyword on line 5: frames"},
        {"Loops_Count = 2\n", "Unrecognized keyword on line 1: Loops_Count"},
        // A line of more than 255 characters is read in pieces; each piece counts as a line.
        {"title " + std::string(249, 'a') + "loops 1\nbad 1\n", "Unrecognized keyword on line 3: bad"},
        {"title " + std::string(249, 'a') + "\nbad 1\n", "Unrecognized keyword on line 3: bad"},
        {"title " + std::string(248, 'a') + "\nbad 1\n", "Unrecognized keyword on line 2: bad"},
        {std::string(70, 'k') + " 1\n", "Unrecognized keyword on line 1: " + std::string(70, 'k')},
    };
    for (const auto& c : cases) {
        WriteFile(path, c.content);
        EXPECT_EQ(FailureOf([&] { ReadParameterFile(path.string(), Table()); }), c.message);
    }
    EXPECT_EQ(FailureOf([&] { ReadParameterFile((folder_ / "missing.lmr").string(), Table()); }),
              "Could not open file for reading");
    EXPECT_EQ(FailureOf([&] { ReadParameterFile(folder_.path().string(), Table()); }),
              "Could not open file for reading");
}

// What ReadParameterFile tells about a file besides reading it: the value stays what the
// conversion made of it, the warning says so; a failure keeps its message, the note before it says
// what was likely meant.
TEST_F(ParameterTableTest, ReadParameterFileNotesWarningsAndLikelyIntents) {
    const auto path = folder_ / "p.lmr";
    const std::string at = path.string() + " line 2: ";
    auto table = Table();
    // Choices and a throwing change action are added to the title row for this test only: the
    // choices feed the note, and the throw gives the failure.
    table[0].choices = {"first", "second"};
    table[0].on_change = [this] {
        if (title_ != "first" && title_ != "second") throw Failure("Invalid value for title");
    };
    const struct {
        std::string second_line;
        std::string notes;
        std::string message;  // empty: read without failure
    } cases[] = {
        {"loops one\n", "Warning: " + at + "loops \"one\" is not a number; read as 0\n", ""},
        {"loops\n", "Warning: " + at + "loops \"\" is not a number; read as 0\n", ""},
        {"loops 2x\n", "Warning: " + at + "loops \"2x\" is not a number; read as 2\n", ""},
        {"loops 2.5\n", "Warning: " + at + "loops \"2.5\" is not a number; read as 2\n", ""},
        {"output_fps 2,5\n", "Warning: " + at + "output_fps \"2,5\" is not a number; read as 2\n", ""},
        {"text_foreground red\n", "Warning: " + at + "text_foreground \"red\" is not a number; read as 0x00000000\n",
         ""},
        // Numbers as written, a note after them, a string of any text: nothing to say.
        {"loops -3 # thrice back\n", "", ""},
        {"loops\t2 \r\n", "", ""},
        {"output_fps 1e3\n", "", ""},
        {"text_foreground 0xFF0000\n", "", ""},
        {"title first\n", "", ""},
        {"loosp 2\n", at + "loosp is no keyword; did you mean loops?\n", "Unrecognized keyword on line 2: loosp"},
        {"OUTPUT_FSP 2\n", at + "OUTPUT_FSP is no keyword; did you mean output_fps?\n",
         "Unrecognized keyword on line 2: OUTPUT_FSP"},
        {"frames 10\n", "", "Unrecognized keyword on line 2: frames"},
        {"title secnod\n", at + "title secnod is none of first, second; did you mean second?\n",
         "Invalid value for title"},
        {"title third\n", at + "title third is none of first, second\n", "Invalid value for title"},
    };
    // Warnings report the text as written and the value the conversion kept, for example "2,5"
    // read as 2 and "red" in base 16 as 0x00000000. A suggestion appears only when a near word
    // exists, so "frames" and "third" fail with no hint.
    for (const auto& c : cases) {
        WriteFile(path, "# settings\n" + c.second_line);
        std::string notes;
        const auto read = [&] {
            // Notes reach the callback one line at a time without a newline, which the test adds.
            ReadParameterFile(path.string(), table, [&notes](const std::string& line) { notes += line + "\n"; });
        };
        if (c.message.empty()) {
            read();
        } else {
            EXPECT_EQ(FailureOf(read), c.message) << c.second_line;
        }
        EXPECT_EQ(notes, c.notes) << c.second_line;
    }
}

// EditDistance ignores case and counts a swap of two neighbours as one edit. ClosestWord returns
// "" for an exact match and for words far from all, such as "fixation", four edits from
// "fixation_src".
TEST(ClosestWord, SuggestsOnlyANearWordAndTheFirstOfEquals) {
    const std::vector<std::string> words = {"fixation_src", "fixation_src_filename", "loops", "dll", "file"};
    EXPECT_EQ(EditDistance("fixation_scr", "fixation_src"), 1u);  // two neighbours swapped
    EXPECT_EQ(EditDistance("LOOPS", "loops"), 0u);
    EXPECT_EQ(EditDistance("", "dll"), 3u);
    const struct {
        const char* word;
        const char* closest;
    } cases[] = {
        {"fixation_scr", "fixation_src"}, {"fixationsrc", "fixation_src"}, {"fixation_src_filenam", "fixation_src_filename"},
        {"lops", "loops"},                {"Loop", "loops"},               {"dl", "dll"},
        {"fil", "file"},                  {"loops", ""},                   {"frames", ""},
        {"x", ""},                        {"dlx", "dll"},                  {"fixation", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ClosestWord(c.word, words), c.closest) << c.word;
}

TEST_F(ParameterTableTest, EchoWritesEachRowToTheLogFileOnly) {
    title_ = "Walk";
    loops_ = 3;
    fps_ = 29.97;
    colour_ = 0xFF00;
    const auto path = folder_ / "log.txt";
    LogFile log;
    log.Open(path.string());
    const auto table = Table();
    ::testing::internal::CaptureStdout();
    // Only the first four rows are echoed, leaving out the repeated "loops". Strings are quoted,
    // the hexadecimal value is padded to eight digits (0xFF00 as 0x0000FF00), and nothing reaches
    // stdout.
    EchoParameters(std::span(table).first(4), log);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ReadFile(path), "title = \"Walk\"\nloops = 3\noutput_fps = 29.97\ntext_foreground = 0x0000FF00\n");
}

}  // namespace
}  // namespace lumora
