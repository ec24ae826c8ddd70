#include "tools/foveate/foveate_command_line.h"

#include <cmath>
#include <cstdlib>

#include "setup/threads_option.h"
#include "base/failure.h"
#include "tools/arguments/encoder_arguments.h"
#include "tools/foveate/foveated_output.h"

namespace lumora {

std::string FoveateUsage() {
    return std::string(
               "Usage: lumora-foveate [--stream] [--threads N] [--gaze FILE] [--rate R] [--aspect W:H]\n"
               "                      [--crf N | --lossless] PARAMETER_FILE OUTPUT\n"
               "\n"
               "Foveates the movie of a lumora parameter file offline and writes every produced frame\n"
               "(Y, and U and V for colour) to OUTPUT: a LUV movie when its name ends in .luv, else a\n"
               "movie in the container its extension names (.mp4, .mkv, .mov, ...), written through\n"
               "FFmpeg's libraries. The fixation of each frame comes from fixation_src_filename when\n"
               "fixation_src is \"file\", else it is the movie's centre. A negative `loops` plays one pass.\n"
               "\n"
               "      --stream      read the movie from disk as it is foveated instead of loading it\n"
               "                    whole (done anyway when it does not fit in the memory available)\n"
               "      --threads N   share each frame's work among N threads, 1 to 8 (default: one per\n"
               "                    processor core, at most 8), as lumora does\n"
               "      --gaze FILE   take the fixations from FILE instead of the parameter file's\n"
               "                    fixation_src and fixation_src_filename (one parameter file, many\n"
               "                    recordings)\n"
               "    For OUTPUT other than .luv:\n") +
           kEncoderArgumentsHelp +
           "    Here --rate defaults to the parameter file's output_fps when that is 240 or less (the\n"
           "    rate lumora would show the movie at), else to 30.\n"
           "\n"
           "SIGINT or SIGTERM stops the run: nothing is left under OUTPUT or a temporary name.\n";
}

namespace {

// One source of the gaze: a replay brings its own, and the samples and a fixation file exclude each other.
void CheckGazeChoice(const FoveateCommand& command) {
    if (!command.replay.empty() && (!command.gaze_file.empty() || !command.gaze_samples.empty())) {
        throw Failure("--replay takes the gaze from the timing record: leave out --gaze and --gaze-samples");
    }
    if (!command.gaze_file.empty() && !command.gaze_samples.empty()) {
        throw Failure("--gaze and --gaze-samples are two sources of the gaze: give one");
    }
    if (command.gaze_start_ms && command.gaze_samples.empty()) {
        throw Failure("--gaze-start times the samples of --gaze-samples, which is not given");
    }
}

double ReadMilliseconds(const std::string& text) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value)) {
        throw Failure("invalid --gaze-start " + text + " (expected a time in milliseconds)");
    }
    return value;
}

}  // namespace

FoveateCommand ReadFoveateCommand(const std::vector<std::string>& arguments) {
    FoveateCommand command;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            command.help = true;
            return command;
        }
        if (argument == "--stream") {
            command.stream = true;
        } else if (argument == "--threads") {
            const std::string error =
                ReadThreadsOption(i + 1 < arguments.size() ? arguments[i + 1].c_str() : nullptr, command.threads);
            if (!error.empty()) throw Failure(error);
            ++i;
        } else if (argument == "--gaze") {
            if (i + 1 == arguments.size()) throw Failure("--gaze needs a fixation file");
            command.gaze_file = arguments[++i];
        } else if (argument == "--gaze-samples") {
            if (i + 1 == arguments.size()) throw Failure("--gaze-samples needs a file");
            command.gaze_samples = arguments[++i];
        } else if (argument == "--gaze-start") {
            if (i + 1 == arguments.size()) throw Failure("--gaze-start needs a time in milliseconds");
            command.gaze_start_ms = ReadMilliseconds(arguments[++i]);
        } else if (argument == "--replay") {
            if (i + 1 == arguments.size()) throw Failure("--replay needs a timing record");
            command.replay = arguments[++i];
        } else if (!TakeEncoderArgument(arguments, i, command.encoder)) {
            if (argument.starts_with("--")) throw Failure("unknown option " + argument);
            names.push_back(argument);
        }
    }
    if (names.size() != 2) throw Failure("expected PARAMETER_FILE and OUTPUT");
    command.parameter_file = names[0];
    command.output_file = names[1];
    CheckEncoderSettings(command.encoder);
    const EncoderSettings& encoder = command.encoder;
    CheckGazeChoice(command);
    // LUV is raw, so --lossless is true of it already. A rate may still time the gaze samples.
    if (IsLuvName(command.output_file) &&
        ((encoder.rate.given() && command.gaze_samples.empty()) || encoder.aspect.given() || encoder.crf)) {
        throw Failure(command.output_file + ": a LUV movie keeps its frames raw, without a frame rate or aspect; " +
                      "--rate, --aspect and --crf are for other containers");
    }
    return command;
}

}  // namespace lumora
