/*
 * Turns argv into a CommandLine by binding every option to a field of it on an OptionSet, letting
 * the set parse the arguments after the program name, and keeping what it hands back behind that
 * name as the parameter file's arguments. A bad option becomes the error text instead of an
 * exception. The help text comes from the same declarations, so parsing and help always list the
 * same options.
 */
#include "app/command_line.h"

#include "options/option_set.h"
#include "setup/movie_rate_option.h"
#include "setup/threads_option.h"

namespace lumora {
namespace {

void DeclareOptions(OptionSet& options, CommandLine& line) {
    options.Flag("--no-error-box", &line.error_box, false,
                 "report a failure on the console and in the log file only, without the error box");
    options.Text("--timing-log", "FILE.csv", &line.run.timing_log,
                 "write one timing row per frame shown to FILE.csv and a timing summary at the end");
    options.Flag("--no-late-gaze", &line.run.late_gaze, false,
                 "read the gaze at the start of the frame instead of just before the refresh");
    options.Flag("--stream", &line.run.stream, "play the movie from disk instead of loading it whole (done anyway when "
                                               "memory is short)");
    options.Flag("--keep-range", &line.run.keep_range,
                 "keep a decoded movie's samples as stored, not converted to full-range BT.601");
    options.Flag("--strict", &line.run.strict,
                 "refuse a decoded movie with damaged or missing frames instead of warning of them");
    DeclareThreadsOption(options, &line.run.threads);
    DeclareMovieRateOption(options, &line.run.movie_rate);
    options.Flag("--help", &line.help, "print this text and exit");
    options.Flag("--version", &line.version, "print the program's version and exit");
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    OptionSet options;
    DeclareOptions(options, line);
    // Keeps the list starting with a program name, as argv does, even when argc is 0.
    line.parameter_arguments.push_back(argc > 0 ? argv[0] : "lumora");
    try {
        for (std::string& argument : options.Parse(std::vector<std::string>(argv + 1, argv + argc))) {
            line.parameter_arguments.push_back(std::move(argument));
        }
    } catch (const OptionError& error) {
        // Options parsed before the bad one stay set in `line`, and parameter_arguments holds only
        // the name, so a caller checks `error` first.
        line.error = std::string("lumora: ") + error.what();
    }
    return line;
}

std::string CommandLineHelp() {
    // A throwaway CommandLine only gives the declarations fields to point at; nothing in it is
    // read.
    CommandLine line;
    OptionSet options;
    DeclareOptions(options, line);
    return "Usage: lumora " + options.Synopsis() + " [parameter_file]\n" + options.Help(2);
}

}  // namespace lumora
