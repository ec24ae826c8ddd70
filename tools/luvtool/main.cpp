// luvtool: look into LUV movies, bring movies in from YUV4MPEG2 and every format the ffmpeg
// libraries read, out to YUV4MPEG2, and make synthetic movies.

#include <cstdio>
#include <exception>
#include <new>
#include <string>

#include "base/failure.h"
#include "platform/console_lines.h"
#include "platform/temporary_file.h"
#include "tools/luvtool/commands.h"

namespace lumora {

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

int main(int argc, char** argv) {
    using namespace lumora;
    WriteConsoleLinesAtOnce();
    RemoveTemporaryFilesOnStopSignals();
    const Arguments all(argv + 1, argv + argc);
    if (all.empty()) {
        std::fputs(Usage().c_str(), stderr);
        return 2;
    }
    const std::string& command = all[0];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    const Arguments rest(all.begin() + 1, all.end());
    for (const std::string& argument : rest) {
        if (argument == "--help" || argument == "-h") {
            std::fputs(Usage().c_str(), stdout);
            return 0;
        }
    }
    try {
        if (command == "info") {
            RunInfo(rest);
        } else if (command == "import") {
            RunImport(rest);
        } else if (command == "export") {
            RunExport(rest);
        } else if (command == "synth") {
            RunSynth(rest);
        } else {
            std::fprintf(stderr, "luvtool: unknown command %s\n\n%s", command.c_str(), Usage().c_str());
            return 2;
        }
    } catch (const Failure& failure) {
        std::fprintf(stderr, "luvtool: %s\n", failure.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "luvtool: out of memory\n");
        return 1;
    }
    return 0;
}
