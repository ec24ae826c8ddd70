#include "app/command_line.h"

#include <cstring>

#include "setup/movie_rate_option.h"
#include "setup/threads_option.h"

namespace lumora {

const char* const kCommandLineHelp =
    "Usage: lumora [--no-error-box] [--timing-log FILE.csv] [--no-late-gaze] [--stream] [--keep-range] [--threads N] "
    "[--help] [--version] "
    "[parameter_file]\n"
    "  --no-error-box         report a failure on the console and in the log file only, without the error box\n"
    "  --timing-log FILE.csv  write one timing row per frame shown to FILE.csv and a timing summary at the end\n"
    "  --no-late-gaze         read the gaze at the start of the frame instead of just before the refresh\n"
    "  --stream               play the movie from disk instead of loading it whole (done anyway when memory is short)\n"
    "  --keep-range           keep a decoded movie's samples as stored, not converted to full-range BT.601\n"
    "  --threads N            share each frame's work among N threads, 1 to 8 (default: one per processor core,\n"
    "                         at most 8; 1 does all of it on one thread)\n"
    "  --movie-rate HZ|auto   move the movie on at HZ frames per second (auto: a decoded movie's own rate) while\n"
    "                         the screen keeps its own pace, each shown frame foveated with the newest gaze\n"
    "  --help                 print this text and exit\n"
    "  --version              print the program's version and exit\n";

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    int next = 1;
    for (; next < argc && std::strncmp(argv[next], "--", 2) == 0; ++next) {
        const char* option = argv[next];
        if (std::strcmp(option, "--no-error-box") == 0) {
            line.error_box = false;
        } else if (std::strcmp(option, "--no-late-gaze") == 0) {
            line.run.late_gaze = false;
        } else if (std::strcmp(option, "--stream") == 0) {
            line.run.stream = true;
        } else if (std::strcmp(option, "--keep-range") == 0) {
            line.run.keep_range = true;
        } else if (std::strcmp(option, "--help") == 0) {
            line.help = true;
        } else if (std::strcmp(option, "--version") == 0) {
            line.version = true;
        } else if (std::strcmp(option, "--timing-log") == 0) {
            if (next + 1 >= argc || argv[next + 1][0] == '\0') {
                line.error = "The option --timing-log needs a file name";
                break;
            }
            line.run.timing_log = argv[++next];
        } else if (std::strcmp(option, "--threads") == 0) {
            line.error = ReadThreadsOption(next + 1 < argc ? argv[next + 1] : nullptr, line.run.threads);
            if (!line.error.empty()) break;
            ++next;
        } else if (std::strcmp(option, "--movie-rate") == 0) {
            line.error = ReadMovieRateOption(next + 1 < argc ? argv[next + 1] : nullptr, line.run.movie_rate);
            if (!line.error.empty()) break;
            ++next;
        } else {
            line.error = std::string("Unknown option: ") + option;
            break;
        }
    }
    // The program's name stays first, directly before what the parameter file's reader gets.
    argv[next - 1] = argv[0];
    line.remaining = argv + next - 1;
    line.remaining_count = argc - next + 1;
    return line;
}

}  // namespace lumora
