// luvtool: look into LUV movies, bring movies in from YUV4MPEG2 and every format the ffmpeg
// libraries read, out to YUV4MPEG2, and make synthetic movies.

#include <cstdio>
#include <string>

#include "base/run_tool.h"
#include "platform/temporary_file.h"
#include "tools/luvtool/commands.h"

namespace lumora {

// Concatenates each command's own usage, so the help text follows every command's option
// declarations.
std::string Usage() {
    return "Usage:\n" + InfoUsage() + ImportUsage() + ExportUsage() + SynthUsage() +
           "  luvtool --help\n"
           "\n"
           "Options may stand before, between or after the file names.\n"
           "Bring your own movie: luvtool import movie.mp4 movie.luv (read through the ffmpeg\n"
           "libraries libavformat, libavcodec and libswscale; no ffmpeg program is needed).\n"
           "Interrupted by SIGINT or SIGTERM, a tool removes its unfinished output.\n"
           "Output files are written under a temporary name and appear only when complete.\n";
}

}  // namespace lumora

namespace {

// Each command reads its arguments before it touches a file: a mistake there is the command line's.
int RunCommand(const lumora::Arguments& all) {
    using namespace lumora;
    // Installed before any command runs, so outputs written under temporary names are removed if
    // SIGINT or SIGTERM stops the tool.
    RemoveTemporaryFilesOnStopSignals();
    // No command prints the usage to stderr and returns the usage-mistake code.
    if (all.empty()) {
        std::fputs(Usage().c_str(), stderr);
        return kToolUsageMistake;
    }
    const std::string& command = all[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(Usage().c_str(), stdout);
        return kToolSucceeded;
    }
    const Arguments rest(all.begin() + 1, all.end());
    // --help or -h anywhere after the command prints the usage to stdout and succeeds without
    // checking or running it.
    for (const std::string& argument : rest) {
        if (argument == "--help" || argument == "-h") {
            std::fputs(Usage().c_str(), stdout);
            return kToolSucceeded;
        }
    }
    struct Command {
        const char* name;
        void (*check)(const Arguments&);
        void (*run)(const Arguments&);
    };
    static constexpr Command kCommands[] = {
        {"info", CheckInfoArguments, RunInfo},
        {"import", CheckImportArguments, RunImport},
        {"export", CheckExportArguments, RunExport},
        {"synth", CheckSynthArguments, RunSynth},
    };
    for (const Command& known : kCommands) {
        if (command != known.name) continue;
        // The check parses the arguments inside ReadCommandLineOf before run parses them again, so
        // a command-line mistake surfaces before any file is touched.
        ReadCommandLineOf([&] { known.check(rest); });
        known.run(rest);
        return kToolSucceeded;
    }
    // A name not in kCommands throws a usage mistake carrying the full usage text.
    throw UsageMistake("unknown command " + command, Usage());
}

}  // namespace

// RunTool receives the tool name and RunCommand, which picks and runs the command.
int main(int argc, char** argv) { return lumora::RunTool("luvtool", argc, argv, RunCommand); }
