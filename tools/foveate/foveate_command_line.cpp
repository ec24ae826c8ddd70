/*
 * Turns lumora-foveate's arguments into a FoveateCommand and builds its help text from the same
 * option declarations, so parsing and help cannot disagree. Reading parses the options, requires
 * exactly two names, then checks combinations in turn: the encoder's own conflict, the choice of
 * gaze source, and the encoder options a LUV output cannot use. The usage text declares the
 * options into a throwaway command only to print them.
 */
#include "tools/foveate/foveate_command_line.h"

#include <cmath>
#include <cstdlib>

#include "base/failure.h"
#include "options/option_set.h"
#include "setup/threads_option.h"
#include "tools/arguments/encoder_arguments.h"
#include "tools/arguments/file_names.h"

namespace lumora {
namespace {

// The options, declared once for reading and for the help text. A new option is one more line here
// (and its field in FoveateCommand).
void DeclareOptions(OptionSet& options, FoveateCommand& command) {
    options.Flag("--stream", &command.stream,
                 "read the movie from disk as it is foveated instead of loading it\n"
                 "whole (done anyway when it does not fit in the memory available)");
    DeclareThreadsOption(options, &command.threads);
    options.Flag("--keep-range", &command.keep_range,
                 "keep a decoded movie's samples as stored, not converted to full-range\n"
                 "BT.601, as lumora --keep-range does");
    options.Flag("--keep-rotation", &command.keep_rotation,
                 "keep a decoded movie's pictures as stored, not turned upright as its display\n"
                 "matrix asks, as lumora --keep-rotation does");
    options.Flag("--strict", &command.strict,
                 "refuse a decoded movie with damaged or missing frames instead of\n"
                 "warning of them, as lumora --strict does; nothing is written");
    options.Text("--gaze", "FILE", &command.gaze_file,
                 "take the fixations from FILE instead of the parameter file's\n"
                 "fixation_src and fixation_src_filename (one parameter file, many\n"
                 "recordings)");
    options.Text("--gaze-samples", "FILE", &command.gaze_samples,
                 "take the gaze from a tracker's recording: lines of a time in\n"
                 "milliseconds, x and y in movie pixels; each frame takes the latest\n"
                 "sample at or before its time (frame i at i / rate)");
    options.Value(
        "--gaze-start", "MS",
        [&command](const std::string& text) {
            // Accepts only a whole finite number: an empty text, trailing characters as in "12ms",
            // and inf or nan are refused.
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || !std::isfinite(value)) return false;
            command.gaze_start_ms = value;
            return true;
        },
        "a time in milliseconds",
        "the recording's time of the first frame (default: its first sample's)");
    options.Text("--replay", "TIMING.csv", &command.replay,
                 "render exactly the frames a live run showed, one per row of its\n"
                 "timing record (lumora --timing-log): movie frame and gaze from each row");
    options.Flag("--help,-h", &command.help, "print this text and exit");
    // A line of help text, not an option, placed before the encoder options it introduces.
    options.HelpLine("    For OUTPUT other than .luv:");
    // Shared with the other movie-writing tools, so these options read the same in each.
    DeclareEncoderOptions(options, &command.encoder);
}

}  // namespace

std::string FoveateUsage() {
    // The command only gives the options somewhere to write; its values are never read here.
    FoveateCommand command;
    OptionSet options;
    DeclareOptions(options, command);
    return "Usage: lumora-foveate " + options.Synopsis() + " PARAMETER_FILE OUTPUT\n"
           "\n"
           "Foveates the movie of a lumora parameter file offline and writes every produced frame\n"
           "(Y, and U and V for colour) to OUTPUT: a LUV movie when its name ends in .luv, else a\n"
           "movie in the container its extension names (.mp4, .mkv, .mov, ...), written through\n"
           "FFmpeg's libraries. The fixation of each frame comes from fixation_src_filename when\n"
           "fixation_src is \"file\", else it is the movie's centre. A negative `loops` plays one pass.\n"
           "\n" +
           options.Help(6) +
           "    Here --rate defaults to a decoded movie's own rate, else to the parameter file's\n"
           "    output_fps when that is 240 or less (the rate lumora would show the movie at), else to\n"
           "    30. --crf and --lossless exclude each other. --gaze-samples times its frames at --rate\n"
           "    or the movie's own rate (a LUV movie has none: give --rate, which a .luv OUTPUT then\n"
           "    takes for this alone).\n"
           "\n"
           "SIGINT or SIGTERM stops the run: nothing is left under OUTPUT or a temporary name.\n";
}

namespace {

// One source of the gaze: a replay brings its own, and the samples and a fixation file exclude each other.
void CheckGazeChoice(const FoveateCommand& command) {
    // The replay check comes first, so --replay given with both other sources reports the replay
    // conflict.
    if (!command.replay.empty() && (!command.gaze_file.empty() || !command.gaze_samples.empty())) {
        throw Failure("--replay takes the gaze from the timing record: leave out --gaze and --gaze-samples");
    }
    if (!command.gaze_file.empty() && !command.gaze_samples.empty()) {
        throw Failure("--gaze and --gaze-samples are two sources of the gaze: give one");
    }
    // gaze_start_ms is an optional, so the test is whether it was given: --gaze-start 0 counts
    // too.
    if (command.gaze_start_ms && command.gaze_samples.empty()) {
        throw Failure("--gaze-start times the samples of --gaze-samples, which is not given");
    }
}

}  // namespace

FoveateCommand ReadFoveateCommand(const std::vector<std::string>& arguments) {
    FoveateCommand command;
    OptionSet options;
    DeclareOptions(options, command);
    const std::vector<std::string> names = options.Parse(arguments);
    // Help returns before the names are checked, so --help works with nothing else given.
    if (command.help) return command;
    if (names.size() != 2) throw Failure("expected PARAMETER_FILE and OUTPUT");
    command.parameter_file = names[0];
    command.output_file = names[1];
    // Encoder settings are checked before the gaze choice, so a command wrong in both reports the
    // encoder conflict.
    CheckEncoderSettings(command.encoder);
    const EncoderSettings& encoder = command.encoder;
    CheckGazeChoice(command);
    // LUV is raw, so --lossless is true of it already. A rate may still time the gaze samples.
    if (IsLuvName(command.output_file) && ((encoder.rate.given() && command.gaze_samples.empty()) ||
                                           encoder.aspect.given() || encoder.crf || !encoder.preset.empty() ||
                                           encoder.threads > 0)) {
        // Only --encoder-threads above 0 is refused, since 0 is its default and would otherwise
        // refuse every LUV run.
        throw Failure(command.output_file + ": a LUV movie keeps its frames raw, without a frame rate or aspect; " +
                      "--rate, --aspect, --crf, --preset and --encoder-threads are for other containers");
    }
    return command;
}

}  // namespace lumora
