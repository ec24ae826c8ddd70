/*
 * Declares lumora's options and reads argv into a CommandLine, with each option declared against a
 * field of that CommandLine. The same declarations give the help text. ReadCommandLine keeps the
 * program's name and the non-option arguments in order, and reports problems in line.error instead
 * of throwing. These are a parse error (with the nearest option's name), --stream together with
 * --preload, or a --gaze source that cannot be read.
 */
#include "run/command_line.h"

#include "fixation/gaze_source_address.h"
#include "options/option_set.h"
#include "parameters/closest_word.h"
#include "setup/movie_rate_option.h"
#include "setup/threads_option.h"

namespace lumora {
namespace {

void DeclareOptions(OptionSet& options, CommandLine& line) {
    options.Flag("--no-error-box", &line.error_box, false,
                 "report a failure on the console and in the log file only, without the error box");
    options.Text("--timing-log", "FILE.csv", &line.run.timing_log,
                 "write one timing row per frame shown to FILE.csv, and end the run with its\n"
                 "timing summary");
    options.Flag("--no-late-gaze", &line.run.late_gaze, false,
                 "read the gaze at the start of the frame instead of just before the refresh");
    options.Flag("--stream", &line.run.stream, "play the movie from disk instead of loading it whole (done anyway when "
                                               "memory is short)");
    options.Flag("--preload", &line.run.preload,
                 "decode a movie that is not a LUV file whole before the run (it must fit in memory)\n"
                 "instead of as it plays");
    options.Flag("--keep-range", &line.run.keep_range,
                 "keep a decoded movie's samples as stored, not converted to full-range BT.601");
    options.Flag("--keep-rotation", &line.run.keep_rotation,
                 "keep a decoded movie's pictures as stored, not turned upright as its display matrix asks");
    options.Flag("--strict", &line.run.strict,
                 "refuse a decoded movie with damaged or missing frames instead of warning of them");
    DeclareThreadsOption(options, &line.run.threads);
    DeclareMovieRateOption(options, &line.run.movie_rate);
    options.Text("--gaze", "SOURCE", &line.gaze,
                 "take the gaze from an eye tracker instead of the parameter file's fixation_src:\n"
                 "pupil://HOST[:PORT]/SURFACE[?confidence=C&timeout=S]  (Pupil Core, port 50020)\n"
                 "opengaze://HOST[:PORT][?timeout=S]  (Open Gaze API, port 4242)\n"
                 "lsl://type=TYPE|name=NAME[?channels=X,Y&units=pixels|fraction&library=PATH&timeout=S]\n"
                 "a tracker away longer than the timeout (default 10 s) ends the run");
    options.Flag("--help", &line.help, "print this text and exit");
    options.Flag("--version", &line.version, "print the program's version and exit");
}

// "; did you mean --threads?" for an unknown option near one of ours, else nothing.
std::string NearestOption(const std::string& error, const OptionSet& options) {
    const std::string unknown = "unknown option ";
    // Only an unknown option gets a suggestion; the rest of the text is the option as given.
    if (!error.starts_with(unknown)) return {};
    const std::vector<std::string> names = options.Names();
    const std::string closest = ClosestWord(error.substr(unknown.size()), names);
    // An empty result from ClosestWord adds nothing.
    return closest.empty() ? std::string() : "; did you mean " + closest + "?";
}

// Names every argument that is no option when there is more than one: only one can be the
// parameter file.
std::string ExtraArgumentsHint(const std::vector<std::string>& parameter_arguments) {
    // Element 0 is the program's name, so a size of 2 is one argument. For "lumora a.par b.par"
    // the size is 3 and the hint reads "... but 2 arguments are no option: a.par b.par ...".
    if (parameter_arguments.size() <= 2) return {};
    std::string hint = "lumora: one parameter file at most, but " + std::to_string(parameter_arguments.size() - 1) +
                       " arguments are no option:";
    for (std::size_t i = 1; i < parameter_arguments.size(); ++i) hint += " " + parameter_arguments[i];
    return hint + " (options may stand before or after the parameter file)";
}

}  // namespace

CommandLine ReadCommandLine(int argc, char** argv) {
    CommandLine line;
    OptionSet options;
    DeclareOptions(options, line);
    // The program's name comes first, as the parameter file's reader expects; "lumora" when argc
    // is 0.
    line.parameter_arguments.push_back(argc > 0 ? argv[0] : "lumora");
    try {
        // Parse returns the arguments that are no options, in their order.
        for (std::string& argument : options.Parse(std::vector<std::string>(argv + 1, argv + argc))) {
            line.parameter_arguments.push_back(std::move(argument));
        }
    } catch (const OptionError& error) {
        line.error = std::string("lumora: ") + error.what() + NearestOption(error.what(), options);
        line.hint = ExtraArgumentsHint(line.parameter_arguments);
        // After a parse error, neither the stream and preload check nor the gaze source is looked
        // at.
        return line;
    }
    // Reading goes on after this error, but it keeps the gaze source below from being parsed.
    if (line.run.stream && line.run.preload) {
        line.error = "lumora: --stream and --preload ask for opposite things: give one of them";
    }
    // The gaze source is parsed only when it was given and no error came before it.
    if (line.error.empty() && !line.gaze.empty()) {
        try {
            line.run.gaze = ParseGazeSource(line.gaze);
        } catch (const Failure& failure) {
            line.error = std::string("lumora: option --gaze: ") + failure.what();
        }
    }
    line.hint = ExtraArgumentsHint(line.parameter_arguments);
    return line;
}

std::string CommandLineHelp() {
    // A throwaway CommandLine, needed only so that the options can be declared.
    CommandLine line;
    OptionSet options;
    DeclareOptions(options, line);
    return "Usage: lumora " + options.Synopsis() + " [parameter_file]\n" + options.Help(2);
}

}  // namespace lumora
