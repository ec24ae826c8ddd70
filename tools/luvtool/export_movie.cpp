// luvtool export: its options, the same for every format, and the way out to any container FFmpeg's
// libraries write (.mp4, .mkv, .mov, ...) through MovieEncoder; y4m keeps its own writer (convert.cpp).

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/progress_bar.h"
#include "files/luv.h"
#include "media/movie_encoder.h"
#include "platform/regular_file.h"
#include "options/option_set.h"
#include "tools/arguments/encoder_arguments.h"
#include "tools/arguments/file_names.h"
#include "tools/luvtool/commands.h"
#include "tools/luvtool/stdio_file.h"

namespace lumora {
namespace {

// Holds the encoder settings that DeclareOptions binds to options, so one declaration serves both
// parsing and the help text.
struct ExportCommand {
    EncoderSettings settings;
};

// The options, declared once for reading and for the help text: one grammar for every output
// format, y4m included.
void DeclareOptions(OptionSet& options, ExportCommand& command) { DeclareEncoderOptions(options, &command.settings); }

// The result of parsing. aspect_given records whether --aspect appeared at all, apart from whether
// its value counts as given, because y4m output treats the two cases differently.
struct ExportArguments {
    ExportCommand command;
    std::string in_name;
    std::string out_name;
    bool aspect_given = false;
};

// Parses the options, demands exactly IN and OUT, and validates the encoder settings with
// CheckEncoderSettings. The check and the run both call it, so a bad command line fails before any
// file is opened.
ExportArguments ReadExportArguments(const Arguments& arguments) {
    ExportArguments read;
    OptionSet options;
    DeclareOptions(options, read.command);
    const std::vector<std::string> names = options.Parse(arguments);
    if (names.size() != 2) throw Failure("export needs IN.luv and OUT (see luvtool --help)");
    CheckEncoderSettings(read.command.settings);
    read.in_name = names[0];
    read.out_name = names[1];
    read.aspect_given = options.Given("--aspect");
    return read;
}

std::string RatioText(Ratio ratio) { return std::to_string(ratio.numerator) + ":" + std::to_string(ratio.denominator); }

}  // namespace

// Parses and throws on a mistake; the result is thrown away, because RunExport parses again.
void CheckExportArguments(const Arguments& arguments) { ReadExportArguments(arguments); }

// Builds a throwaway command so the synopsis and help text come from the same declarations the
// parser uses.
std::string ExportUsage() {
    ExportCommand command;
    OptionSet options;
    DeclareOptions(options, command);
    return "  luvtool export IN.luv OUT " + options.Synopsis() +
           "\n"
           "      OUT.y4m (or - for standard output) is a YUV4MPEG2 stream (C420jpeg, or Cmono for a\n"
           "      grey movie), repeating the last chroma column and row for odd sizes; its --rate\n"
           "      defaults to 30:1 and its --aspect is the pixel aspect ratio (default 1:1; 0:0 for\n"
           "      unknown), as import prints them; it is raw, so --lossless is true of it and --crf,\n"
           "      --preset and --encoder-threads have no place. Any other extension writes that\n"
           "      container through FFmpeg's libraries (.mp4, .mov, .mkv, .avi, .nut, .webm, ...):\n"
           "      H.264 (libx264) where the container holds it, else FFV1, else the container's own\n"
           "      codec; there --aspect is the picture's display aspect. Colours are written as video\n"
           "      players expect and show them: limited range, BT.601 (BT.709 from 720 lines up),\n"
           "      tagged; --lossless keeps the very planes, full-range BT.601, tagged so.\n" +
           options.Help(6);
}

// The same-file refusal comes before the format split, so it covers both paths. Only y4m output
// checks the compression options below; the encoded path takes them as they are.
void RunExport(const Arguments& arguments) {
    const ExportArguments read = ReadExportArguments(arguments);
    const EncoderSettings& settings = read.command.settings;
    RefuseOutputThatIsTheInput(read.in_name, read.out_name);
    if (!IsY4mName(read.out_name)) {
        ExportEncoded(read.in_name, read.out_name, settings);
        return;
    }
    // y4m is raw, so compression options are refused rather than silently ignored.
    if (settings.crf) throw Failure("--crf sets the quality of a compressed movie; y4m is raw");
    if (!settings.preset.empty() || settings.threads > 0) {
        throw Failure("--preset and --encoder-threads are for H.264's encoder; y4m is raw");
    }
    // A rate or aspect is reduced to whole terms the same way for every format (29.97 is 2997:100).
    const std::string rate = settings.rate.given() ? RatioText(settings.rate) : "30:1";
    // Examples: without --aspect the result is "1:1"; with --aspect 4:3 it is "4:3"; with --aspect
    // given but a value that is not given(), such as 0:0, it is "0:0".
    std::string aspect = "1:1";
    if (read.aspect_given) aspect = settings.aspect.given() ? RatioText(settings.aspect) : "0:0";
    ExportY4m(read.in_name, read.out_name, rate, aspect);
}

// Validates the header first, then reopens the file as a stream for the frames. Every frame is
// read in order into one buffer and handed to the encoder.
void ExportEncoded(const std::string& in_name, const std::string& out_name, const EncoderSettings& settings) {
    LuvFile luv;
    if (!ReadLuvHeader(&luv, in_name.c_str())) throw Failure(in_name + ": " + luv.error);
    const StdioFile in(OpenRegularFileStream(in_name.c_str()));
    // The seek skips the header, so the first fread lands on frame 0's Y plane.
    if (!in || std::fseek(in.get(), kLuvHeaderBytes, SEEK_SET) != 0) {
        throw Failure("Could not open " + in_name + " for reading");
    }
    const bool grey = luv.grey == 1;
    MovieEncoder encoder(out_name, luv.width, luv.height, grey, settings);

    // A frame is stored as its Y plane, then U, then V, one after another. One buffer is read per
    // frame, and y, u and v point into it at the plane offsets.
    const auto frame_bytes = static_cast<std::size_t>(LuvFrameSize(&luv));
    const auto frame = std::make_unique_for_overwrite<uint8_t[]>(frame_bytes);
    const uint8_t* y = frame.get();
    const uint8_t* u = y + LuvYPlaneSize(&luv);
    const uint8_t* v = u + LuvUPlaneSize(&luv);
    ProgressBar progress("Exporting", luv.frames, ProgressUnit::Frames);
    for (int32_t i = 0; i < luv.frames; ++i) {
        // A short read fails and names the frame, counting from 0. For example, frame 5 of 10
        // means frames 0 to 4 were already encoded.
        if (std::fread(frame.get(), 1, frame_bytes, in.get()) != frame_bytes) {
            throw Failure(in_name + ": frame " + std::to_string(i) + " of " + std::to_string(luv.frames) +
                          " is cut short");
        }
        encoder.WriteFrame(y, u, v);
        progress.Update(i + 1);
    }
    // The encoder finishes before the report, so codec_description describes a finished output.
    encoder.Finish();
    progress.Finish();
    // With no --rate, the line reports the rate the encoder defaults to.
    const Ratio rate = settings.rate.given() ? settings.rate : EncoderSettings::kDefaultRate;
    std::string aspect;
    if (settings.aspect.given()) {
        aspect = ", display aspect " + std::to_string(settings.aspect.numerator) + ":" +
                 std::to_string(settings.aspect.denominator);
    }
    std::printf("%s: %d x %d, %d frames, %s, %s, %s frames per second%s\n", out_name.c_str(), luv.width,
                luv.height, luv.frames, grey ? "grey" : "4:2:0", encoder.codec_description().c_str(),
                rate.Text().c_str(), aspect.c_str());
}

}  // namespace lumora
