/*
 * Tests the program's parameter layer. MakeKeywordTable binds 41 keywords to fields of a
 * Parameters record, and CompletePath joins bare file names to a directory. LoadParameters reads a
 * parameter file named on the command line or chosen in a dialog, fills defaults, completes names,
 * checks that the movie and map files open, opens the log and echoes the table to it. Dialogs go
 * through zenity, so the fixture runs in a scratch folder with its own profile and no display, and
 * installs a scripted zenity when a dialog must be answered. LoadParametersWithoutDialogs reads
 * the same keywords without asking for files, opening them or writing a log.
 */
#include "parameters/parameters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include "parameters/file_completion.h"
#include "parameters/select_file.h"
#include "base/failure.h"
#include "base/log_file.h"
#include "platform/current_directory.h"
#include "platform/profile.h"
#include "tests/support/failure_of.h"
#include "tests/support/test_folder.h"

namespace lumora {
namespace {

using test::FailureOf;
using test::ReadFile;
using test::TestFolder;
using test::WriteFile;

// The 41 keywords in the order of lookup and echo, each with a value for its row and the line the
// echo makes of it: strings "%s = \"%s\"", integers "%s = %d", reals "%s = %0.2f", hexadecimal
// "%s = 0x%08X". Every integer row gets a value of its own, so a row that writes another's field shows.
struct KeywordRow {
    const char* keyword;
    const char* value;
    const char* echo;
};
// Some values test conversion on the way: "640x" stops at 'x' and gives 640, "ff0000" and "abc"
// are read in base 16, and "1.5" and "60" are echoed with two decimals.
constexpr KeywordRow kKeywordRows[] = {
    {"version", "1.5", "version = 1.50"},
    {"title", "Walk", "title = \"Walk\""},
    {"log_filename", "run.log", "log_filename = \"run.log\""},
    {"input", "meteor2", "input = \"meteor2\""},
    {"input_filename", "walk.luv", "input_filename = \"walk.luv\""},
    {"resmap_filename", "map.bmp", "resmap_filename = \"map.bmp\""},
    {"save_masks", "1", "save_masks = 1"},
    {"text", "2", "text = 2"},
    {"cursor", "3", "cursor = 3"},
    {"text_x", "12", "text_x = 12"},
    {"text_y", "-13", "text_y = -13"},
    {"text_foreground", "ff0000", "text_foreground = 0x00FF0000"},
    {"text_background", "abc", "text_background = 0x00000ABC"},
    {"output_fps", "29.97", "output_fps = 29.97"},
    {"loops", "7", "loops = 7"},
    {"reverse", "4", "reverse = 4"},
    {"video_controller", "5", "video_controller = 5"},
    {"video_width", "640x", "video_width = 640"},
    {"video_height", "400", "video_height = 400"},
    {"video_bpp", "16", "video_bpp = 16"},
    {"video_x1", "21", "video_x1 = 21"},
    {"video_y1", "22", "video_y1 = 22"},
    {"video_x2", "23", "video_x2 = 23"},
    {"video_y2", "24", "video_y2 = 24"},
    {"screen_width_cm", "35.5", "screen_width_cm = 35.50"},
    {"resmap_degrees", "60", "resmap_degrees = 60.00"},
    {"criterion", "0.25", "criterion = 0.25"},
    {"region_width", "8", "region_width = 8"},
    {"region_height", "9", "region_height = 9"},
    {"mask_threshold", "-5", "mask_threshold = -5"},
    {"pyramid_levels", "6", "pyramid_levels = 6"},
    {"max_mask_level", "10", "max_mask_level = 10"},
    {"full_vision_loss", "11", "full_vision_loss = 11"},
    {"full_vision_loss_average_frames", "30", "full_vision_loss_average_frames = 30"},
    {"fixation_src_filename", "gaze.txt", "fixation_src_filename = \"gaze.txt\""},
    {"fixation_src_dll_filename", "libgaze.so", "fixation_src_dll_filename = \"libgaze.so\""},
    {"fixation_src_serial_port", "/dev/ttyS1", "fixation_src_serial_port = \"/dev/ttyS1\""},
    {"fixation_src_network_port", "7481", "fixation_src_network_port = \"7481\""},
    {"fixation_src", "network", "fixation_src = \"network\""},
    {"fixation_log_filename", "fix.txt", "fixation_log_filename = \"fix.txt\""},
    {"decoded_output_filename", "frame%04d.bmp", "decoded_output_filename = \"frame%04d.bmp\""},
};
// Pins this list at 41 rows; together with the size check in the first test, a keyword added to
// MakeKeywordTable must also be added here.
static_assert(std::size(kKeywordRows) == 41);

// The row named `keyword`, found by its exact name.
template <typename Table>
const KeywordEntry& RowNamed(const Table& table, std::string_view keyword) {
    // Compares names exactly, unlike FindKeyword, and throws, so a misspelt name in the test shows
    // as an error rather than a wrong row.
    const auto row = std::find_if(table.begin(), table.end(),
                                  [&](const KeywordEntry& entry) { return keyword == entry.name; });
    if (row == table.end()) throw std::runtime_error("no row " + std::string(keyword));
    return *row;
}

TEST(KeywordTable, FortyOneRowsEchoedInOrderInTheirFormats) {
    TestFolder folder;
    Parameters parameters;
    const auto table = MakeKeywordTable(parameters);
    // ASSERT stops the test if the sizes differ, since the echo comparison would then mean
    // nothing.
    ASSERT_EQ(table.size(), std::size(kKeywordRows));
    std::string expected_echo;
    for (const KeywordRow& row : kKeywordRows) {
        ASSERT_NO_THROW(AssignValue(row.value, RowNamed(table, row.keyword))) << row.keyword;
        expected_echo += std::string(row.echo) + "\n";
    }
    LogFile log;
    log.Open(folder.File("log.txt"));
    // EchoParameters writes in table order, so equality with the lines collected in kKeywordRows
    // order also checks the order of the rows.
    EchoParameters(table, log);
    EXPECT_EQ(ReadFile(folder.File("log.txt")), expected_echo);

    // Each row writes its own field of the record.
    EXPECT_EQ(parameters.loops, 7);
    EXPECT_EQ(parameters.video_width, 640);
    EXPECT_EQ(parameters.text_background, 0xABCu);
}

TEST(KeywordTable, OnlyVersionInputAndFixationSourceReactToAChange) {
    Parameters parameters;
    const auto table = MakeKeywordTable(parameters);
    for (const KeywordRow& row : kKeywordRows) {
        const std::string_view name = row.keyword;
        // Only these three rows carry a change action; converting the std::function to bool tells
        // whether one is set.
        const bool reacts = name == "version" || name == "input" || name == "fixation_src";
        EXPECT_EQ(static_cast<bool>(RowNamed(table, name).on_change), reacts) << name;
    }
}

TEST(KeywordTable, ChangeActionsSetTheKindsOrRefuseTheValue) {
    Parameters parameters;
    const auto table = MakeKeywordTable(parameters);
    // AssignValue followed by the row's change action, the same pair a line in a parameter file
    // triggers.
    auto assign = [&](const char* keyword, const char* value) {
        const KeywordEntry& row = RowNamed(table, keyword);
        AssignValue(value, row);
        row.on_change();
    };
    const struct {
        const char* value;
        FixationKind kind;
    } fixation_cases[] = {{"cursor", FixationKind::Cursor}, {"SERIAL", FixationKind::Serial},
                          {"File", FixationKind::File},     {"DLL", FixationKind::Dll},
                          {"network", FixationKind::Network}};
    // Names are matched without regard to case, but the whole text must match, so "cursor " with a
    // trailing blank is refused.
    for (const auto& c : fixation_cases) {
        assign("fixation_src", c.value);
        EXPECT_EQ(parameters.fixation_kind, c.kind) << c.value;
    }
    EXPECT_EQ(FailureOf([&] { assign("fixation_src", "mouse"); }), "Invalid value for fixation_src");
    EXPECT_EQ(FailureOf([&] { assign("fixation_src", "cursor "); }), "Invalid value for fixation_src");

    assign("input", "METEOR2");
    EXPECT_EQ(parameters.input_kind, InputKind::Meteor2);
    assign("input", "Luv_File");
    EXPECT_EQ(parameters.input_kind, InputKind::LuvFile);
    EXPECT_EQ(FailureOf([&] { assign("input", "avi"); }), "Invalid value for input");

    // Versions up to 1.7 pass, including 0 and negatives, while 1.71 fails, so the value is
    // compared as read rather than rounded to one decimal; FailureOf gives "(no failure)" when
    // nothing was thrown.
    for (const char* accepted : {"1.7", "1.0", "0", "-3", "1.70"}) {
        EXPECT_EQ(FailureOf([&] { assign("version", accepted); }), "(no failure)") << accepted;
    }
    for (const char* refused : {"1.8", "1.71", "2"}) {
        EXPECT_EQ(FailureOf([&] { assign("version", refused); }),
                  "This parameter file requires a more recent \nversion of the lumora.")
            << refused;
    }
}

// A name with no '/' or '\' gets "/data/" put in front; empty names and names with either
// separator are left alone, and each case returns true.
TEST(CompletePath, BareNamesGetTheDirectoryOthersStayAsWritten) {
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"", ""},
        {"walk.luv", "/data/walk.luv"},
        {"movies/walk.luv", "movies/walk.luv"},
        {"/abs/walk.luv", "/abs/walk.luv"},
        {"movies\\walk.luv", "movies\\walk.luv"},
    };
    for (const auto& c : cases) {
        std::string name = c.name;
        EXPECT_TRUE(CompletePath(name, "/data"));
        EXPECT_EQ(name, c.expected);
    }
    std::string name = std::string(505, 'n');
    EXPECT_TRUE(CompletePath(name, "/data"));  // 5 + 1 + 505 = 511 characters
    name = std::string(506, 'n');
    // One character more and completion is refused, with the name left unchanged.
    EXPECT_FALSE(CompletePath(name, "/data"));
    EXPECT_EQ(name, std::string(506, 'n'));
}

// Loading in a scratch folder, with a profile of its own, no display and no terminal, so every dialog
// is cancelled unless a test installs a stand-in zenity.
class LoadParametersTest : public ::testing::Test {
protected:
    // XDG_CONFIG_HOME moves the profile into the scratch folder, the display variables are removed
    // so no dialog can open, and stdin reads /dev/null so no terminal can answer either.
    void SetUp() override {
        std::filesystem::create_directories(folder_ / "config");
        std::filesystem::create_directories(folder_ / "start");
        std::filesystem::create_directories(folder_ / "files");
        ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
        // Relative names in the tests resolve against this start folder, which is also what
        // Start() reports.
        ASSERT_TRUE(SetCurrentDirectory(Start()));
        WriteFile(folder_ / "start/movie.luv", "LUV");
        WriteFile(folder_ / "start/map.bmp", "BM");
    }

    std::string Start() const { return (folder_ / "start").string(); }

    // Writes a parameter file in the start folder and loads it as the program's one argument.
    Parameters Load(const std::string& content, const std::string& name = "p.lmr") {
        WriteFile(folder_ / "start" / name, content);
        const char* arguments[] = {"lumora", name.c_str()};
        return LoadParameters(2, arguments, log_);
    }

    std::string LoadFailure(const std::string& content) {
        return FailureOf([&] { Load(content); });
    }

    // A stand-in for zenity that answers each dialog in turn with the next line of `answers`; an
    // empty line cancels.
    void InstallZenity(const std::vector<std::string>& answers) {
        // The script keeps its call count in a file, appends its second and fourth arguments to
        // "calls" on each call, and answers call i with line i of answers; an empty line, or a
        // call past the list, exits 1.
        std::filesystem::create_directories(folder_ / "bin");
        // Only shell built-ins: the path holds nothing but this stand-in.
        std::string script = "#!/bin/sh\nn=0\n[ -f '" + (folder_ / "count").string() + "' ] && read n < '" +
                             (folder_ / "count").string() + "'\n" +
                             "echo $((n+1)) > '" + (folder_ / "count").string() + "'\n" +
                             "echo \"$2 $4\" >> '" + (folder_ / "calls").string() + "'\ncase $n in\n";
        for (std::size_t i = 0; i < answers.size(); ++i) {
            script += std::to_string(i) + ") " +
                      (answers[i].empty() ? "exit 1" : "echo '" + answers[i] + "'; exit 0") + ";;\n";
        }
        script += "esac\nexit 1\n";
        WriteFile(folder_ / "bin/zenity", script);
        // owner_all makes the script executable; PATH then holds only the bin folder, so zenity is
        // found there, and DISPLAY is set so that dialogs are attempted.
        std::filesystem::permissions(folder_ / "bin/zenity", std::filesystem::perms::owner_all);
        ::setenv("PATH", (folder_ / "bin").c_str(), 1);
        ::setenv("DISPLAY", ":0", 1);
    }

    TestFolder folder_;
    LogFile log_;
};

TEST_F(LoadParametersTest, DefaultsCompletedNamesAndFallbacks) {
    // The bare input, map and decoded-output names get the start folder, while "tracker.so" stays
    // as written and "../fix.txt" has a separator; the negative rate falls back to 1.0 and the
    // empty port to "7480".
    const Parameters p = Load(
        "input_filename movie.luv\nresmap_filename map.bmp\noutput_fps -2\nfixation_src_network_port \"\"\n"
        "fixation_src_dll_filename tracker.so\nfixation_log_filename ../fix.txt\n"
        "decoded_output_filename frame%04d.bmp\n");
    // The parameter file name is kept as given, not completed.
    EXPECT_EQ(p.parameter_file, "p.lmr");
    EXPECT_EQ(p.log_filename, Start() + "/lmrlogfile.txt");
    EXPECT_EQ(p.input_filename, Start() + "/movie.luv");
    EXPECT_EQ(p.resmap_filename, Start() + "/map.bmp");
    EXPECT_EQ(p.fixation_src_filename, "");
    EXPECT_EQ(p.fixation_src_dll_filename, "tracker.so");
    EXPECT_EQ(p.fixation_log_filename, "../fix.txt");
    EXPECT_EQ(p.decoded_output_filename, Start() + "/frame%04d.bmp");
    EXPECT_DOUBLE_EQ(p.output_fps, 1.0);
    EXPECT_EQ(p.fixation_src_network_port, "7480");
    EXPECT_EQ(p.version, 0.0);
    EXPECT_EQ(p.input, "LUV_FILE");
    EXPECT_EQ(p.fixation_src, "CURSOR");
    EXPECT_EQ(p.fixation_src_serial_port, "COM1");
    EXPECT_EQ(p.text_foreground, 0xFFFFFFu);
    EXPECT_EQ(p.text_background, 0x7F7F7Fu);
    EXPECT_EQ(p.start_directory, Start());
    EXPECT_EQ(p.initial_directory, Start());
    EXPECT_TRUE(log_.IsOpen());
    // Reading a file named on the command line leaves the profile alone.
    EXPECT_FALSE(std::filesystem::exists(GetProfilePath()));
}

TEST_F(LoadParametersTest, Failures) {
    const std::string files = "input_filename movie.luv\nresmap_filename map.bmp\n";
    const struct {
        std::string content;
        std::string message;
    } cases[] = {
        {files + "# note\nwidth 3\n", "Unrecognized keyword on line 4: width"},
        {"version 1.8\n" + files, "This parameter file requires a more recent \nversion of the lumora."},
        {files + "input avi\n", "Invalid value for input"},
        {files + "fixation_src eyes\n", "Invalid value for fixation_src"},
        {files + "log_filename missing/log.txt\n", "Could not open log file for writing"},
        {"input_filename other.luv\nresmap_filename map.bmp\n", "Could not open input .luv file for reading"},
        {"input_filename movie.luv\nresmap_filename other.bmp\n", "Could not open the resolution map file for reading"},
        {"input_filename ../files\nresmap_filename map.bmp\n", "Could not open input .luv file for reading"},
        // No display and no terminal: nobody can answer the movie or map dialog, which counts as cancelled.
        {"resmap_filename map.bmp\n", "Cancelled"},
        {"input_filename movie.luv\n", "Cancelled"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadFailure(c.content), c.message) << c.content;

    // A parameter file name of 512 characters is refused, and more than one argument gives the
    // usage text.
    const std::string long_name(512, 'p');
    const char* arguments[] = {"lumora", long_name.c_str()};
    EXPECT_EQ(FailureOf([&] { LoadParameters(2, arguments, log_); }),
              "The parameter file name is longer than 511 characters");
    EXPECT_EQ(FailureOf([&] { LoadParameters(3, arguments, log_); }), "Usage: lumora [parameter_file]");
}

TEST_F(LoadParametersTest, CompletedNameLongerThan511CharactersIsRefused) {
    // A parameter file line is too short for such a name; a deep start folder makes it long.
    std::string deep = Start();
    // Folders are added until the path has at least 300 characters, so with '/' and the
    // 230-character name the completed name passes 511, while the file line of 22 + 230 characters
    // still fits in one 255-character piece.
    while (deep.size() < 300) {
        deep += "/dddddddddddddddddddddddddddddd";
        std::filesystem::create_directories(deep);
    }
    ASSERT_TRUE(SetCurrentDirectory(deep));
    WriteFile(deep + "/p.lmr", "fixation_log_filename " + std::string(230, 'f') + "\n");
    const char* arguments[] = {"lumora", "p.lmr"};
    EXPECT_EQ(FailureOf([&] { LoadParameters(2, arguments, log_); }),
              "The completed name of fixation_log_filename is longer than 511 characters");
}

TEST_F(LoadParametersTest, EchoGoesToTheLogFileOnlyAndEndsWithABlankLine) {
    ::testing::internal::CaptureStdout();
    Load("input_filename movie.luv\nresmap_filename map.bmp\nlog_filename run.log\nloops 4\n");
    // Only the parameter file line and a blank line reach stdout; the log starts with version and
    // ends with the last row and a blank line.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Parameter file = \"p.lmr\"\n\n");
    const std::string log = ReadFile(folder_ / "start/run.log");
    EXPECT_EQ(log.substr(0, 20), "version = 0.00\ntitle");
    EXPECT_NE(log.find("\nloops = 4\n"), std::string::npos);
    // The last 30 characters are the 23 of the keyword, " = ", two quotes and two newlines.
    EXPECT_EQ(log.substr(log.size() - 30), "decoded_output_filename = \"\"\n\n");
    // 41 echo lines plus the closing blank line make 42 newlines.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 42);
}

TEST_F(LoadParametersTest, Meteor2InputAsksForNoMovieAndOpensNone) {
    // With nobody to answer a dialog, any question would end in "Cancelled", so a successful load
    // shows that meteor2 input asks for no movie file.
    const Parameters p = Load("input meteor2\nresmap_filename map.bmp\n");
    EXPECT_EQ(p.input_kind, InputKind::Meteor2);
    EXPECT_EQ(p.input_filename, "");
}

TEST_F(LoadParametersTest, DialogsChooseTheMissingFilesAndTheCurrentDirectoryComesBack) {
    // The first answer goes to the movie dialog and the second to the map dialog, in that order.
    InstallZenity({(folder_ / "files/m.luv").string(), (folder_ / "files/r.bmp").string()});
    WriteFile(folder_ / "files/m.luv", "LUV");
    WriteFile(folder_ / "files/r.bmp", "BM");
    const Parameters p = Load("log_filename \"\"\n");
    EXPECT_EQ(p.input_filename, (folder_ / "files/m.luv").string());
    EXPECT_EQ(p.resmap_filename, (folder_ / "files/r.bmp").string());
    // Choosing files does not leave the current directory in the chosen folder.
    EXPECT_EQ(GetCurrentDirectory(), Start());
}

TEST_F(LoadParametersTest, WithoutArgumentTheChosenFileSetsTheStartDirectoryAndTheProfile) {
    std::filesystem::create_directories(folder_ / "remembered");
    std::filesystem::create_directories(GetProfilePath().substr(0, GetProfilePath().rfind('/')));
    // A profile pointing at "remembered" decides where the parameter file dialog opens.
    WriteFile(GetProfilePath(), "[Lumora]\nDirectory=" + (folder_ / "remembered").string() + "\n");
    WriteFile(folder_ / "files/chosen.lmr", "input_filename m.luv\nresmap_filename r.bmp\nlog_filename \"\"\n");
    WriteFile(folder_ / "files/m.luv", "LUV");
    WriteFile(folder_ / "files/r.bmp", "BM");
    InstallZenity({(folder_ / "files/chosen.lmr").string()});

    const char* arguments[] = {"lumora"};
    // With only the program name, the parameter file is chosen in a dialog. Its folder becomes
    // start_directory, bare names in the file are completed against it, initial_directory keeps
    // the folder the program started in, and the profile records the new folder.
    const Parameters p = LoadParameters(1, arguments, log_);
    EXPECT_EQ(p.parameter_file, (folder_ / "files/chosen.lmr").string());
    EXPECT_EQ(p.input_filename, (folder_ / "files/m.luv").string());
    EXPECT_EQ(p.start_directory, (folder_ / "files").string());
    EXPECT_EQ(p.initial_directory, Start());
    EXPECT_EQ(GetCurrentDirectory(), Start());
    EXPECT_EQ(ReadProfileString("Lumora", "Directory", ""), (folder_ / "files").string());
    // One dialog, opened in the remembered folder.
    EXPECT_EQ(ReadFile(folder_ / "calls"),
              "--title=Select Parameter File --filename=" + (folder_ / "remembered").string() + "/\n");
}

TEST_F(LoadParametersTest, WithoutArgumentACancelledDialogLeavesTheDefaults) {
    // The first answer cancels the parameter file dialog, so defaults are used; the movie dialog
    // gets an answer and the map dialog is cancelled, which ends loading with "Cancelled".
    InstallZenity({"", (folder_ / "start/movie.luv").string(), ""});
    ::testing::internal::CaptureStdout();
    const char* arguments[] = {"lumora"};
    EXPECT_EQ(FailureOf([&] { LoadParameters(1, arguments, log_); }), "Cancelled");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "No parameter file was specified.\nDefault parameters will be used.\n");
    // Even after the cancel, the profile holds the start folder and the default log file has been
    // created.
    EXPECT_EQ(ReadProfileString("Lumora", "Directory", ""), Start());
    EXPECT_TRUE(std::filesystem::exists(folder_ / "start/lmrlogfile.txt"));
}

TEST_F(LoadParametersTest, DialogFailuresStopLoading) {
    std::string name;
    // A capacity of 259 is refused before any dialog is run.
    EXPECT_EQ(FailureOf([&] { SelectFile(name, 259, {"All", "*"}, "Pick"); }), "Insufficient filename length");
    InstallZenity({std::string("/").append(600, 'x')});
    // The 601-character answer does not fit in 512, and an exit status other than 0 or 1 is
    // reported as an unknown dialog error.
    EXPECT_EQ(FailureOf([&] { SelectFile(name, 512, {"All", "*"}, "Pick"); }), "Too many files were specified");
    WriteFile(folder_ / "bin/zenity", "#!/bin/sh\nexit 5\n");
    EXPECT_EQ(FailureOf([&] { SelectFile(name, 512, {"All", "*"}, "Pick"); }),
              "Unknown error in GetOpenFilename dialog box");
}

TEST_F(LoadParametersTest, WithoutDialogsReadsTheSameKeywordsAndTouchesNothingElse) {
    WriteFile(folder_ / "start/offline.lmr",
              "title \"Offline\"\ninput_filename walk.luv\noutput_fps 0\nfixation_src network\n"
              "fixation_src_network_port \"\"\n");
    // The same keywords are read, but the missing movie is accepted, the map is not asked for and
    // no log file is written; output_fps 0 and the empty port take the same fallbacks, and
    // fixation_src still sets fixation_kind.
    const Parameters p = LoadParametersWithoutDialogs("offline.lmr");
    EXPECT_EQ(p.title, "Offline");
    EXPECT_EQ(p.input_filename, Start() + "/walk.luv");  // need not exist
    EXPECT_EQ(p.resmap_filename, "");
    EXPECT_DOUBLE_EQ(p.output_fps, 1.0);
    EXPECT_EQ(p.fixation_kind, FixationKind::Network);
    EXPECT_EQ(p.fixation_src_network_port, "7480");
    EXPECT_FALSE(std::filesystem::exists(folder_ / "start/lmrlogfile.txt"));
    // A missing file fails with the reader's open message.
    EXPECT_EQ(FailureOf([] { LoadParametersWithoutDialogs("missing.lmr"); }), "Could not open file for reading");
}

}  // namespace
}  // namespace lumora
