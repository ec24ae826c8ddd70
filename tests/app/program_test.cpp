// The lumora program as a user starts it: its console output, its log file and its exit status.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test_bitmap.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_png.h"

#include <png.h>

namespace lumora {
namespace {

using test::Outcome;
using test::ReadFile;
using test::RunProcess;
using test::TestFolder;
using test::WriteFile;

// Runs that fail after the option check print this first; --version prints its first line alone,
// and --help prints none of it.
constexpr const char* kBanner = "Lumora, Version 1.7\n\n";

// Starts the program in `folder` with its own profile folder, no display and standard input that is
// not a terminal, so that every dialog is cancelled.
Outcome RunProgram(const std::filesystem::path& folder, const std::vector<std::string>& arguments) {
    // The two display variables are given nullopt, as the dialog tests below expect no display,
    // and XDG_CONFIG_HOME points into the folder, so that the remembered directory is written
    // under folder/config.
    std::vector<std::string> command{LUMORA_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunProcess(command, {.folder = folder,
                                .environment = {{"XDG_CONFIG_HOME", (folder / "config").string()},
                                                {"DISPLAY", std::nullopt},
                                                {"WAYLAND_DISPLAY", std::nullopt}}});
}

// A 1 x 1 map of 8 bits per pixel: headers, the palette, one padded row.
test::Bytes GreyMap() {
    // 1078 is the 54 header bytes plus a palette of 256 entries of 4 bytes; the one 8-bit pixel's
    // row is padded to 4 bytes, all 0xFF.
    test::Bytes bytes = test::BitmapHeaders(1, 1, 8, 1024, 4);
    bytes.resize(1078 + 4, 0xFF);
    return bytes;
}

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The movie is only four bytes, so any run that gets as far as the movie fails on its
        // header with "LUV header is cut short", which the tests use as a known end of a run;
        // SetUp writes both files before each test.
        WriteFile(folder_ / "movie.luv", std::string("\0LUV", 4));
        // A usable map, so that a run gets past the map's header check to the stand-in movie.
        test::WriteBytes(folder_ / "map.bmp", GreyMap());
    }

    Outcome Run(const std::string& parameter_file_content) {
        // Each call rewrites p.lmr and passes its name relative to the folder the program is
        // started in.
        WriteFile(folder_ / "p.lmr", parameter_file_content);
        return RunProgram(folder_.path(), {"p.lmr"});
    }

    // File names in the expected output are absolute, joined onto the test folder.
    std::string Dir() const { return folder_.path().string(); }

    TestFolder folder_;
};

TEST_F(ProgramTest, MoreThanOneArgumentIsAUsageFailure) {
    const Outcome outcome = RunProgram(folder_.path(), {"a", "b"});
    EXPECT_EQ(outcome.status, 255);
    EXPECT_EQ(outcome.out, std::string(kBanner) +
                               "lumora: one parameter file at most, but 2 arguments are no option: a b (options may "
                               "stand before or after the parameter file)\n"
                               "Exception: Usage: lumora [parameter_file]\n");
    // lmrlogfile.txt is the default log name, so its absence shows that no log file was opened.
    EXPECT_FALSE(std::filesystem::exists(folder_ / "lmrlogfile.txt"));
}

TEST_F(ProgramTest, OptionsAroundTheParameterFileAreReadAndWrongOnesAreUsageFailures) {
    const std::string usage = "Exception: Usage: lumora [parameter_file]\n";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out_start;  // the whole output for a failure, its start otherwise
    } cases[] = {
        {{"--help"}, 0,
         "Usage: lumora [--no-error-box] [--timing-log FILE.csv] [--no-late-gaze] [--stream] [--preload] [--keep-range] "
         "[--keep-rotation] [--strict] [--threads N] [--movie-rate HZ|auto] [--gaze SOURCE] [--help] [--version] "
         "[parameter_file]\n  --no-error-box "},
        {{"--gaze", "opengaze://127.0.0.1", "--version"}, 0, "Lumora, Version 1.7\n"},
        {{"p.lmr", "--gaze", "pupil://tracker"}, 255,
         std::string(kBanner) +
             "lumora: option --gaze: \"pupil://tracker\": the surface is missing (pupil://HOST[:PORT]/SURFACE)\n" +
             usage},
        {{"--gaze", "lsl://type=Gaze?units=px", "--version"}, 255,
         std::string(kBanner) + "lumora: option --gaze: \"lsl://type=Gaze?units=px\": units=px is neither pixels nor "
                                "fraction\n" +
             usage},
        {{"--no-late-gaze", "--version", "p.lmr"}, 0, "Lumora, Version 1.7\n"},
        {{"--threads", "1", "--threads", "8", "--version"}, 0, "Lumora, Version 1.7\n"},
        {{"--bogus"}, 255, std::string(kBanner) + "lumora: unknown option --bogus\n" + usage},
        {{"--no-error-box", "--timing-log"}, 255,
         std::string(kBanner) + "lumora: option --timing-log needs a value\n" + usage},
        {{"--threads"}, 255, std::string(kBanner) + "lumora: option --threads needs a value\n" + usage},
        {{"--threads", ""}, 255, std::string(kBanner) + "lumora: option --threads needs a value\n" + usage},
        {{"--threads", "--version"}, 255, std::string(kBanner) + "lumora: option --threads needs a value\n" + usage},
        {{"--threads", "0", "p.lmr"}, 255,
         std::string(kBanner) + "lumora: option --threads: 0 is out of range 1 to 8\n" + usage},
        {{"--threads", "9"}, 255, std::string(kBanner) + "lumora: option --threads: 9 is out of range 1 to 8\n" + usage},
        {{"--threads", "-2"}, 255, std::string(kBanner) + "lumora: option --threads: -2 is out of range 1 to 8\n" + usage},
        {{"--threads", "2x", "--version"}, 255,
         std::string(kBanner) + "lumora: option --threads: 2x is not a whole number\n" + usage},
        {{"--movie-rate", "auto", "--movie-rate", "29.97", "--version"}, 0, "Lumora, Version 1.7\n"},
        {{"--movie-rate"}, 255, std::string(kBanner) + "lumora: option --movie-rate needs a value\n" + usage},
        {{"--movie-rate", "0", "p.lmr"}, 255,
         std::string(kBanner) +
             "lumora: option --movie-rate: 0 is not a number of frames per second above 0, or auto\n" + usage},
        {{"--movie-rate", "30fps"}, 255,
         std::string(kBanner) +
             "lumora: option --movie-rate: 30fps is not a number of frames per second above 0, or auto\n" + usage},
        // Options may follow the parameter file too; a second argument that is no option is still
        // the parameter file's usage failure.
        {{"p.lmr", "--version"}, 0, "Lumora, Version 1.7\n"},
        {{"--no-error-box", "p.lmr", "--stream", "q.lmr"}, 255,
         std::string(kBanner) +
             "lumora: one parameter file at most, but 2 arguments are no option: p.lmr q.lmr (options may stand "
             "before or after the parameter file)\n" + usage},
    };
    // The range 1 to 8 in these messages is the worker pool's maximum. An empty value and a value
    // that starts with -- both count as missing, while -2 is read as a number and refused by the
    // range; a repeated option is accepted.
    for (const auto& c : cases) {
        const Outcome outcome = RunProgram(folder_.path(), c.arguments);
        EXPECT_EQ(outcome.status, c.status) << c.arguments.front();
        // A success prints help or a version and stops, so only its start is compared; a failure's
        // whole output is compared.
        if (c.status == 0) {
            EXPECT_EQ(outcome.out.substr(0, c.out_start.size()), c.out_start);
        } else {
            EXPECT_EQ(outcome.out, c.out_start);
        }
        EXPECT_FALSE(std::filesystem::exists(folder_ / "lmrlogfile.txt"));
    }
    // --help lists every option on a line of its own.
    const std::string help = RunProgram(folder_.path(), {"--help"}).out;
    // Each option is looked for after a newline and two spaces and before a space, that is, at the
    // start of its own help line.
    for (const char* option :
         {"--no-error-box", "--timing-log FILE.csv", "--no-late-gaze", "--stream", "--keep-range", "--keep-rotation",
          "--strict", "--threads N", "--movie-rate HZ|auto", "--gaze SOURCE", "--help", "--version"}) {
        EXPECT_NE(help.find(std::string("\n  ") + option + " "), std::string::npos) << option;
    }
}

TEST_F(ProgramTest, EveryParameterIsEchoedToTheLogFileInTableOrder) {
    // The file mixes the forms the reader accepts: keywords in any case, an optional = or ==,
    // tabs, leading spaces, quoted values, a # comment after a value, and a # inside quotes, which
    // is kept.
    const Outcome outcome = Run(
        "# Lumora parameter file\n"
        "version = 1.7\n"
        "TITLE \"Walk # not a comment\"\n"
        "log_filename run.log\n"
        "Input = \"luv_file\"\n"
        "\n"
        "input_filename movie.luv\n"
        "resmap_filename ==  map.bmp\n"
        "save_masks 1\n"
        "text=0\n"
        "cursor 0\n"
        "  text_x 20\n"
        "text_y\t30\n"
        "text_foreground ff8000\n"
        "TEXT_BACKGROUND 0x00102030\n"
        "output_fps 0\n"
        "loops 2 # twice\n"
        "reverse 1\n"
        "video_controller 1\n"
        "video_width 1024\n"
        "video_height 768\n"
        "video_bpp 24\n"
        "video_x1 10\n"
        "video_y1 20\n"
        "video_x2 1000\n"
        "video_y2 -700\n"
        "screen_width_cm 52.5\n"
        "resmap_degrees 60\n"
        "criterion 0.3\n"
        "region_width 8\n"
        "region_height 16\n"
        "mask_threshold 3\n"
        "pyramid_levels 6\n"
        "max_mask_level 4\n"
        "full_vision_loss 1\n"
        "full_vision_loss_average_frames 30\n"
        "fixation_src_filename gaze.txt\n"
        "fixation_src_dll_filename plugin.so\n"
        "fixation_src_serial_port /dev/ttyUSB0\n"
        "fixation_src_network_port \"\"\n"
        "fixation_src Network\n"
        "fixation_log_filename fixations.txt\n"
        "decoded_output_filename out/frame%04d.bmp\n");
    // The run that follows the loading stops at the stand-in movie; its failure reaches the log too.
    const std::string run_failure = "Reading \"" + Dir() + "/movie.luv\" header...\nException: LUV header is cut short\n";
    EXPECT_EQ(outcome.status, 255);
    // The echo goes only to the log; the console shows the banner, the parameter file's name and
    // the run's failure.
    EXPECT_EQ(outcome.out, std::string(kBanner) + "Parameter file = \"p.lmr\"\n\n" + run_failure);
    // The echo prints numbers with two decimals and colours as 0x plus eight hex digits (ff8000
    // becomes 0x00FF8000). Most file names become absolute, but the plugin, the serial port and
    // the output pattern do not. output_fps 0 is echoed as 1.00, and video_y2 -700 is echoed as
    // read, since the rectangle is fitted only later. A blank line, the banner and the failure
    // follow.
    EXPECT_EQ(ReadFile(folder_ / "run.log"),
              "version = 1.70\n"
              "title = \"Walk # not a comment\"\n"
              "log_filename = \"" + Dir() + "/run.log\"\n"
              "input = \"luv_file\"\n"
              "input_filename = \"" + Dir() + "/movie.luv\"\n"
              "resmap_filename = \"" + Dir() + "/map.bmp\"\n"
              "save_masks = 1\n"
              "text = 0\n"
              "cursor = 0\n"
              "text_x = 20\n"
              "text_y = 30\n"
              "text_foreground = 0x00FF8000\n"
              "text_background = 0x00102030\n"
              "output_fps = 1.00\n"
              "loops = 2\n"
              "reverse = 1\n"
              "video_controller = 1\n"
              "video_width = 1024\n"
              "video_height = 768\n"
              "video_bpp = 24\n"
              "video_x1 = 10\n"
              "video_y1 = 20\n"
              "video_x2 = 1000\n"
              "video_y2 = -700\n"
              "screen_width_cm = 52.50\n"
              "resmap_degrees = 60.00\n"
              "criterion = 0.30\n"
              "region_width = 8\n"
              "region_height = 16\n"
              "mask_threshold = 3\n"
              "pyramid_levels = 6\n"
              "max_mask_level = 4\n"
              "full_vision_loss = 1\n"
              "full_vision_loss_average_frames = 30\n"
              "fixation_src_filename = \"" + Dir() + "/gaze.txt\"\n"
              "fixation_src_dll_filename = \"plugin.so\"\n"
              "fixation_src_serial_port = \"/dev/ttyUSB0\"\n"
              "fixation_src_network_port = \"7480\"\n"
              "fixation_src = \"Network\"\n"
              "fixation_log_filename = \"" + Dir() + "/fixations.txt\"\n"
              "decoded_output_filename = \"out/frame%04d.bmp\"\n"
              "\n" + kBanner + run_failure);
}

TEST_F(ProgramTest, DefaultsAreEchoedWhenTheFileSetsOnlyTheFiles) {
    const Outcome outcome = Run("input_filename movie.luv\nresmap_filename map.bmp\n");
    EXPECT_EQ(outcome.status, 255);
    // Defaults as echoed: endless loops, output_fps 10000, a 640 x 480 screen, video_bpp 0 (which
    // PlanRun turns into 32) and an empty rectangle (which FitVideoRectangle centres).
    EXPECT_EQ(ReadFile(folder_ / "lmrlogfile.txt"),
              "version = 0.00\ntitle = \"\"\nlog_filename = \"" + Dir() + "/lmrlogfile.txt\"\ninput = \"LUV_FILE\"\n"
              "input_filename = \"" + Dir() + "/movie.luv\"\nresmap_filename = \"" + Dir() + "/map.bmp\"\n"
              "save_masks = 0\ntext = 1\ncursor = 1\ntext_x = 10\ntext_y = 10\ntext_foreground = 0x00FFFFFF\n"
              "text_background = 0x007F7F7F\noutput_fps = 10000.00\nloops = -1\nreverse = 0\nvideo_controller = 0\n"
              "video_width = 640\nvideo_height = 480\nvideo_bpp = 0\nvideo_x1 = 0\nvideo_y1 = 0\nvideo_x2 = 0\n"
              "video_y2 = 0\nscreen_width_cm = 40.00\nresmap_degrees = 80.00\ncriterion = 0.50\nregion_width = 16\n"
              "region_height = 32\nmask_threshold = 0\npyramid_levels = 5\nmax_mask_level = 5\nfull_vision_loss = 0\n"
              "full_vision_loss_average_frames = 15\nfixation_src_filename = \"\"\nfixation_src_dll_filename = \"\"\n"
              "fixation_src_serial_port = \"COM1\"\nfixation_src_network_port = \"7480\"\nfixation_src = \"CURSOR\"\n"
              "fixation_log_filename = \"\"\ndecoded_output_filename = \"\"\n\n" + kBanner +
                  "Reading \"" + Dir() + "/movie.luv\" header...\nException: LUV header is cut short\n");
}

// Printed once for each file dialog that cannot be answered.
constexpr const char* kNoDialog =
    "No file dialog could be shown: there is no desktop with zenity and no terminal to type a file name on";

TEST_F(ProgramTest, EachFailureEndsWithItsMessageAndStatus255) {
    const std::string files = "input_filename movie.luv\nresmap_filename map.bmp\n";
    const struct {
        std::string content;
        std::string message;
    } cases[] = {
        {files + "\n# comment\nframe_rate 25\n", "Unrecognized keyword on line 5: frame_rate"},
        {"version 1.8\n" + files, "This parameter file requires a more recent \nversion of the lumora."},
        {files + "input camera\n", "Invalid value for input"},
        {files + "fixation_src mouse\n", "Invalid value for fixation_src"},
        {"input_filename absent.luv\nresmap_filename map.bmp\n", "Could not open input .luv file for reading"},
        {"input_filename movie.luv\nresmap_filename absent.bmp\n",
         "Could not open the resolution map file for reading"},
        // Nobody can answer a dialog here (no display, no terminal): counted as cancelled.
        {"resmap_filename map.bmp\n", "Cancelled"},
        {"input_filename movie.luv\n", "Cancelled"},
    };
    // The keyword is reported as on the fifth line of p.lmr, counting the blank and comment lines.
    // A file that asks for a newer version is refused, with a line break inside the message.
    for (const auto& c : cases) {
        const Outcome outcome = Run(c.content);
        EXPECT_EQ(outcome.status, 255) << c.message;
        const std::string last_line = "Exception: " + c.message + "\n";
        // The ASSERT stops the case before substr would throw on an output shorter than expected.
        ASSERT_GE(outcome.out.size(), last_line.size()) << c.message;
        EXPECT_EQ(outcome.out.substr(outcome.out.size() - last_line.size()), last_line);
    }
}

// A 2 x 2 uncompressed bitmap of 24 bits per pixel: a colour picture, no resolution map.
test::Bytes ColourBitmap() {
    // The 54 header bytes are followed by two rows of 2 pixels x 3 bytes, each padded to 8, which
    // makes 16 pixel bytes, all 0x80.
    test::Bytes bytes = test::BitmapHeaders(2, 2, 24, 0, 8);
    bytes.resize(54 + 16, 0x80);
    return bytes;
}

// Each mistake a user makes in the files or on the command line: the lines before the message name
// the file (or line, or argument) and the fix; the message itself is the one it always was. A
// map's mistakes show before the movie is read (the stand-in movie would fail its header).
TEST_F(ProgramTest, EachMistakeIsNamedWithItsFixBeforeItsUnchangedMessage) {
    test::WriteBytes(folder_ / "colour.bmp", ColourBitmap());
    // WriteTestPng has to succeed, or the PNG case below would test an absent file.
    ASSERT_TRUE(test::WriteTestPng((folder_ / "colour.png").string(), 1, 1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3}}));
    WriteFile(folder_ / "notes.txt", "a map? no\n");
    // The import advice below names the pattern img%04d.png from the two numbered frames and
    // passes over the text file.
    std::filesystem::create_directory(folder_ / "frames");
    for (const char* frame : {"img0002.png", "img0001.png", "readme.txt"}) WriteFile(folder_ / "frames" / frame, "");
    const std::string movie = "input_filename movie.luv\n";
    const std::string map = "resmap_filename map.bmp\n";
    const std::string format = "a resolution map is an 8-bit grey BMP or PNG";
    // The advice asks for the sequence to be imported into one LUV file with a printf pattern: the
    // folder case builds the pattern from the frames it finds, and the pattern case repeats the
    // one given.
    const std::string import = "An image sequence is played once imported into one LUV file, its frames named by a "
                               "printf pattern: luvtool import \"";
    const std::string usage = "Usage: lumora [parameter_file]";
    const struct {
        std::vector<std::string> arguments;
        std::string content;
        std::string lines;  // right before "Exception: "
        std::string message;
    } cases[] = {
        {{"p.lmr"}, "input_filename film.mp4\n" + map,
         "Movie file \"" + Dir() + "/film.mp4\": No such file or directory\n",
         "Could not open input .luv file for reading"},
        {{"p.lmr"}, "input_filename frames\n" + map,
         "Movie file \"" + Dir() + "/frames\": a folder, not a movie file\n" + import + Dir() +
             "/frames/img%04d.png\" movie.luv, then input_filename movie.luv\n",
         "Could not open input .luv file for reading"},
        {{"p.lmr"}, "input_filename frames/img%04d.png\n" + map,
         "Movie file \"frames/img%04d.png\": No such file or directory\n" + import +
             "frames/img%04d.png\" movie.luv, then input_filename movie.luv\n",
         "Could not open input .luv file for reading"},
        {{"p.lmr"}, movie + "resmap_filename colour.bmp\n",
         "Reading resolution map...\n2 X 2, 24 bpp\n" + Dir() + "/colour.bmp: 24 bits per pixel; " + format + "\n",
         "The resolution map must be an 8 bits per pixel greyscale image."},
        {{"p.lmr"}, movie + "resmap_filename colour.png\n",
         "Reading resolution map...\n1 X 1, 24 bpp\n" + Dir() + "/colour.png: 24 bits per pixel; " + format + "\n",
         "The resolution map must be an 8 bits per pixel greyscale image."},
        {{"p.lmr"}, movie + "resmap_filename notes.txt\n",
         "Reading resolution map...\n" + Dir() + "/notes.txt: Invalid bitmap header; " + format + "\n",
         "Could not load resolution map image"},
        {{"p.lmr"}, movie + "resmap_filename absent.bmp\n",
         "Resolution map file: \"" + Dir() + "/absent.bmp\"\n", "Could not open the resolution map file for reading"},
        {{"p.lmr"}, movie + map + "fixation_scr file\n", "p.lmr line 3: fixation_scr is no keyword; did you mean fixation_src?\n",
         "Unrecognized keyword on line 3: fixation_scr"},
        {{"p.lmr"}, movie + map + "fixation_src netwrok\n",
         "p.lmr line 3: fixation_src netwrok is none of cursor, serial, file, dll, network; did you mean network?\n",
         "Invalid value for fixation_src"},
        {{"p.lmr"}, "input camera\n" + movie + map, "p.lmr line 1: input camera is none of luv_file, meteor2\n",
         "Invalid value for input"},
        {{"p.lmr", "-threads", "2"}, movie + map, "lumora: unknown option -threads; did you mean --threads?\n", usage},
        {{"p.lmr", "2"}, movie + map,
         "lumora: one parameter file at most, but 2 arguments are no option: p.lmr 2 (options may stand before or "
         "after the parameter file)\n",
         usage},
    };
    // A suggestion comes for a misspelt keyword, a misspelt value and a single-dash option; a
    // value with no close match, such as camera, gets only the list of valid values.
    for (const auto& c : cases) {
        WriteFile(folder_ / "p.lmr", c.content);
        const Outcome outcome = RunProgram(folder_.path(), c.arguments);
        EXPECT_EQ(outcome.status, 255) << c.content;
        const std::string ending = c.lines + "Exception: " + c.message + "\n";
        ASSERT_GE(outcome.out.size(), ending.size()) << outcome.out;
        EXPECT_EQ(outcome.out.substr(outcome.out.size() - ending.size()), ending) << c.content;
        // No case may reach the movie's header, so each mistake has to be caught before the movie
        // is read.
        EXPECT_EQ(outcome.out.find("movie.luv\" header"), std::string::npos) << c.content;
    }
}

// A number that is no number is read as it always was (the conversion's value) and said so, on the
// console and in the log file, where the echo shows the value read.
TEST_F(ProgramTest, ANumberThatIsNoNumberIsReadAsBeforeWithAWarning) {
    // "one" reads as 0 and "2,5" as 2: the number is read up to the first character that cannot be
    // part of one.
    const Outcome outcome = Run("input_filename movie.luv\nresmap_filename map.bmp\nloops one\noutput_fps 2,5\n");
    const std::string warnings = "Warning: p.lmr line 3: loops \"one\" is not a number; read as 0\n"
                                 "Warning: p.lmr line 4: output_fps \"2,5\" is not a number; read as 2\n";
    const std::string start = std::string(kBanner) + "Parameter file = \"p.lmr\"\n" + warnings;
    // The warnings reach the console right after the parameter file's name and open the log file,
    // before the echo, whose entries show the values read.
    EXPECT_EQ(outcome.out.substr(0, start.size()), start);
    const std::string log = ReadFile(folder_ / "lmrlogfile.txt");
    EXPECT_EQ(log.substr(0, warnings.size()), warnings);
    EXPECT_NE(log.find("\nloops = 0\n"), std::string::npos);
    EXPECT_NE(log.find("\noutput_fps = 2.00\n"), std::string::npos);
}

TEST_F(ProgramTest, FailureAfterTheLogFileOpensReachesTheLogFile) {
    const Outcome outcome = Run("input_filename movie.luv\nresmap_filename absent.bmp\n");
    EXPECT_EQ(outcome.status, 255);
    const std::string log = ReadFile(folder_ / "lmrlogfile.txt");
    // The map's failure follows the echo's blank line directly, with no banner, unlike the runs
    // that get as far as the movie.
    const std::string ending =
        "decoded_output_filename = \"\"\n\nResolution map file: \"" + (folder_ / "absent.bmp").string() +
        "\"\nException: Could not open the resolution map file for reading\n";
    ASSERT_GE(log.size(), ending.size());
    EXPECT_EQ(log.substr(log.size() - ending.size()), ending);
}

TEST_F(ProgramTest, WithoutArgumentAndNobodyToAnswerTheDefaultsRunIntoCancelled) {
    // With no argument the program first asks for a parameter file by dialog; when none can be
    // shown it goes on with the defaults, asks for the movie's file and ends as cancelled there,
    // with the exception alone in the log.
    const Outcome outcome = RunProgram(folder_.path(), {});
    EXPECT_EQ(outcome.status, 255);
    // Each dialog that nobody can answer says so on a line of its own before it counts as cancelled.
    EXPECT_EQ(outcome.out, std::string(kBanner) + kNoDialog + "\n" +
                                  "No parameter file was specified.\nDefault parameters will be used.\n" + kNoDialog +
                                  "\nException: Cancelled\n");
    EXPECT_EQ(ReadFile(folder_ / "lmrlogfile.txt"), "Exception: Cancelled\n");
    // The folder is remembered in the settings file under XDG_CONFIG_HOME even though the run
    // failed.
    EXPECT_EQ(ReadFile(folder_ / "config/lumora/lumora.ini"), "[Lumora]\nDirectory=" + Dir() + "\n");
}

}  // namespace
}  // namespace lumora
