// Every executable words the three usage mistakes of its options the same way, after its own name,
// and exits with its own usage status: an unknown option, an option without its value, and a number
// out of its range. Options stand before or after the file names alike.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/test_folder.h"

namespace lumora {
namespace {

using test::Outcome;
using test::RunProcess;
using test::TestFolder;

// One command line with a single usage mistake: the program's path, its arguments, the exit status
// expected, and the line expected after the tool's file name.
struct Mistake {
    std::string program;
    std::vector<std::string> arguments;
    int status;
    std::string line;  // the mistake's line, after "<tool>: "
};

// Each program has one row per kind of mistake, with options placed before, between or after its
// file names. The last argument of each row names the row in failure messages. lumora's rows
// expect status 255 and the others 2.
const Mistake kMistakes[] = {
    {LUMORA_PROGRAM, {"--no-error-box", "--bogus"}, 255, "unknown option --bogus"},
    {LUMORA_PROGRAM, {"p.lmr", "--no-error-box", "--timing-log"}, 255, "option --timing-log needs a value"},
    {LUMORA_PROGRAM, {"--no-error-box", "--threads", "9", "p.lmr"}, 255, "option --threads: 9 is out of range 1 to 8"},
    {LUMORA_FOVEATE, {"p.lmr", "out.luv", "--bogus"}, 2, "unknown option --bogus"},
    {LUMORA_FOVEATE, {"p.lmr", "out.luv", "--gaze"}, 2, "option --gaze needs a value"},
    {LUMORA_FOVEATE, {"--threads", "0", "p.lmr", "out.luv"}, 2, "option --threads: 0 is out of range 1 to 8"},
    {LUVTOOL, {"info", "m.luv", "--bogus"}, 2, "unknown option --bogus"},
    {LUVTOOL, {"import", "in.mp4", "--bogus", "out.luv"}, 2, "unknown option --bogus"},
    {LUVTOOL, {"import", "in.mp4", "out.luv", "--frames"}, 2, "option --frames needs a value"},
    {LUVTOOL, {"import", "in.mp4", "out.luv", "--frames", "0"}, 2, "option --frames: 0 is out of range 1 to 2147483647"},
    {LUVTOOL, {"export", "--bogus", "m.luv", "out.y4m"}, 2, "unknown option --bogus"},
    {LUVTOOL, {"export", "m.luv", "out.y4m", "--rate"}, 2, "option --rate needs a value"},
    {LUVTOOL, {"export", "m.luv", "out.mp4", "--crf", "52"}, 2, "option --crf: 52 is out of range 0 to 51"},
    {LUVTOOL, {"synth", "s.luv", "--bogus"}, 2, "unknown option --bogus"},
    {LUVTOOL, {"synth", "s.luv", "--frames", "1", "--size"}, 2, "option --size needs a value"},
    {LUVTOOL, {"synth", "--constant", "256", "s.luv"}, 2, "option --constant: 256 is out of range 0 to 255"},
    {MAPGEN, {"map.bmp", "--bogus"}, 2, "unknown option --bogus"},
    {MAPGEN, {"--kind", "full", "map.bmp", "--size"}, 2, "option --size needs a value"},
    {MAPGEN, {"map.bmp", "--degrees", "0"}, 2, "option --degrees: 0 is out of range above 0"},
    {LUMORA_LATENCY, {"--bogus"}, 2, "unknown option --bogus"},
    {LUMORA_LATENCY, {"--port"}, 2, "option --port needs a value"},
    {LUMORA_LATENCY, {"--port", "70000"}, 2, "option --port: 70000 is out of range 1 to 65535"},
};

// All runs share one folder, so the count at the end checks every program at once.
TEST(OptionsWording, EveryExecutableWordsEachMistakeOnceWithItsOwnStatus) {
    TestFolder folder;
    for (const Mistake& m : kMistakes) {
        std::vector<std::string> command{m.program};
        command.insert(command.end(), m.arguments.begin(), m.arguments.end());
        // DISPLAY and WAYLAND_DISPLAY are given std::nullopt, and XDG_CONFIG_HOME points into the
        // test folder. A config folder created there is the only entry the final count allows.
        const Outcome outcome =
            RunProcess(command, {.folder = folder.path(), .environment = {{"DISPLAY", std::nullopt},
                                                                          {"WAYLAND_DISPLAY", std::nullopt},
                                                                          {"XDG_CONFIG_HOME", folder.File("config")}}});
        // The message prefix is the executable's file name, not its full path: for example, a
        // MAPGEN path gives "mapgen".
        const std::string tool = std::filesystem::path(m.program).filename().string();
        // For example, "mapgen 0" for the --degrees row.
        const std::string context = tool + " " + m.arguments.back();
        EXPECT_EQ(outcome.status, m.status) << context;
        // lumora reports on standard output, so the whole output is compared, banner and trailing
        // usage line included.
        if (tool == "lumora") {
            // lumora's own usage failure keeps its text, after the mistake's line.
            EXPECT_EQ(outcome.out, "Lumora, Version 1.7\n\n" + tool + ": " + m.line +
                                       "\nException: Usage: lumora [parameter_file]\n")
                << context;
        } else {
            // Only the first line of standard error is compared, up to and including its newline.
            // If there is no newline, find gives npos, and npos + 1 wraps to 0. The empty
            // substring then fails to match.
            EXPECT_EQ(outcome.err.substr(0, outcome.err.find('\n') + 1), tool + ": " + m.line + "\n") << context;
        }
    }
    // Nothing was written by any of them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
              std::filesystem::exists(folder.File("config")) ? 1 : 0);
}

}  // namespace
}  // namespace lumora
