// luvtool import: a YUV4MPEG2 stream through Lumora's own reader, anything else FFmpeg's libraries
// read (mp4, mkv, mov, avi, image sequences, ...) through the movie decoder, each frame into the LUV
// writer as it comes.

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/progress_bar.h"
#include "files/luv.h"
#include "files/luv_writer.h"
#include "media/movie_decoder.h"
#include "platform/temporary_file.h"
#include "options/option_set.h"
#include "tools/arguments/file_names.h"
#include "tools/luvtool/commands.h"

namespace lumora {
namespace {

struct ImportSettings {
    std::string in_name;
    std::string out_name;
    MovieDecoderOptions options;
    int frames = 0;  // into options.frames
    bool strict = false;  // damage found while decoding fails the import
    // True when a decoding option is given, which sends even a .y4m input through the FFmpeg path.
    bool any_option = false;
};

// The options, declared once for reading and for the help text. A new option is one more line here
// (and its field in ImportSettings or MovieDecoderOptions).
void DeclareOptions(OptionSet& options, ImportSettings& settings) {
    MovieDecoderOptions& decoding = settings.options;
    options.Flag("--grey", &decoding.grey, "keeps the luminance only (a movie without colour is grey anyway)");
    options.Size("--size", "WxH", &decoding.width, &decoding.height, "scales every frame");
    options.Real("--start", "SECONDS", &decoding.start_seconds, RealRange::AtLeast(0),
                 "begins at the first frame shown at or after that time");
    options.Real("--duration", "SECONDS", &decoding.duration_seconds, RealRange::Above(0), "stops after that long");
    // The range keeps a given count at 1 or more; without --frames the field stays 0.
    options.Whole("--frames", "N", &settings.frames, {1, INT32_MAX}, "stops after that many frames");
    options.Flag("--keep-range", &decoding.keep_range,
                 "keeps the samples as stored instead of converting their colours to full-range BT.601");
    options.Flag("--keep-rotation", &decoding.keep_rotation,
                 "keeps the pictures as stored instead of turning them upright as the movie's display matrix "
                 "asks");
    options.Flag("--strict", &settings.strict,
                 "fails, writing nothing, when frames are damaged or missing instead of warning of them");
}

// Parses, demands exactly IN and OUT, and fills any_option. Both CheckImportArguments and
// RunImport call it.
ImportSettings ReadImportArguments(const Arguments& arguments) {
    ImportSettings settings;
    OptionSet options;
    DeclareOptions(options, settings);
    const std::vector<std::string> names = options.Parse(arguments);
    if (names.size() != 2) throw Failure("import needs IN and OUT.luv (see luvtool --help)");
    settings.in_name = names[0];
    settings.out_name = names[1];
    settings.options.frames = settings.frames;
    // Only these five count. --keep-range, --keep-rotation and --strict leave a y4m input on its
    // own reader.
    for (const char* name : {"--grey", "--size", "--start", "--duration", "--frames"}) {
        settings.any_option = settings.any_option || options.Given(name);
    }
    return settings;
}

// A line per finding, before the output is committed: a warning among the report on standard
// output, or with --strict the reason, on standard error with the failure message after it.
void ReportDamage(const std::vector<std::string>& damage, const ImportSettings& settings) {
    if (damage.empty()) return;
    if (!settings.strict) {
        for (const std::string& line : damage) std::printf("Warning: %s\n", line.c_str());
        return;
    }
    // Flushing stdout first makes the report already printed appear before these lines on stderr.
    std::fflush(stdout);
    for (const std::string& line : damage) std::fprintf(stderr, "%s\n", line.c_str());
    // Throwing before Commit leaves the output uncommitted.
    throw Failure("import refused a damaged movie (--strict); " + settings.out_name + " was not written");
}

std::string RatioText(Ratio ratio) { return std::to_string(ratio.numerator) + ":" + std::to_string(ratio.denominator); }

// Prints what the decoder found, checks the size against the LUV header's limits, and opens the
// writer. It then copies frames one by one until the decoder stops. Damage is reported before
// Commit, and hints for restoring rate and aspect come last.
void ImportWithFfmpeg(const ImportSettings& settings) {
    const std::string& in_name = settings.in_name;
    const std::string& out_name = settings.out_name;
    MovieDecoder decoder(in_name, settings.options);
    const Ratio rate = decoder.frame_rate();
    const Ratio display = decoder.display_aspect();
    // Stays "frame rate unknown" unless the rate is given. For example, 30000:1001 prints as
    // "30000:1001 frames per second (29.970)".
    char rate_text[64] = "frame rate unknown";
    if (rate.given()) {
        std::snprintf(rate_text, sizeof rate_text, "%s frames per second (%.3f)", RatioText(rate).c_str(),
                      static_cast<double>(rate.numerator) / rate.denominator);
    }
    std::printf("%s: %d x %d, %s, sample aspect %s, display aspect %s\n", in_name.c_str(), decoder.source_width(),
                decoder.source_height(), rate_text, RatioText(decoder.sample_aspect()).c_str(),
                RatioText(display).c_str());
    const std::string rotation = decoder.rotation_line();
    if (!rotation.empty()) std::printf("%s\n", rotation.c_str());
    std::printf("Colours: %s\n", decoder.colour_description().c_str());
    std::fflush(stdout);

    const int32_t width = decoder.width();
    const int32_t height = decoder.height();
    const bool grey = decoder.grey();
    // The frame count is not known before decoding, so the header is checked with one frame.
    if (const char* refusal = CheckLuvHeader(width, height, 1, grey ? 1 : 0)) throw Failure(in_name + ": " + refusal);
    LuvWriter writer;
    if (!writer.Open(out_name, width, height, grey)) throw Failure(writer.error());
    const auto y = std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(writer.y_plane_size()));
    // At least one byte, so the chroma buffers have real storage even when the writer reports
    // chroma planes of zero bytes.
    const auto chroma_bytes = static_cast<std::size_t>(std::max<int64_t>(writer.chroma_plane_size(), 1));
    const auto u = std::make_unique_for_overwrite<uint8_t[]>(chroma_bytes);
    const auto v = std::make_unique_for_overwrite<uint8_t[]>(chroma_bytes);
    ProgressBar progress("Importing", decoder.frame_count(), ProgressUnit::Frames);
    while (decoder.ReadFrame(y.get(), u.get(), v.get())) {
        if (!writer.WriteFrame(y.get(), u.get(), v.get())) throw Failure(writer.error());
        progress.Update(decoder.frames_read());
    }
    progress.Finish();
    // All frames are decoded before damage is reported, and with --strict the throw comes before
    // Commit.
    ReportDamage(decoder.damage_lines(), settings);
    if (!writer.Commit()) throw Failure(writer.error());
    std::printf("%s: %d x %d, %d frames, %s\n", out_name.c_str(), width, height, writer.frames_written(),
                grey ? "grey" : "colour");

    // A y4m export takes the pixels' shape after any scaling, a movie container the picture's display
    // aspect, so that either export shows the picture as the movie did.
    const int64_t shape_num = static_cast<int64_t>(display.numerator) * height;
    const int64_t shape_den = static_cast<int64_t>(display.denominator) * width;
    const int64_t divisor = std::gcd(shape_num, shape_den);
    const std::string pixel_aspect = std::to_string(shape_num / divisor) + ":" + std::to_string(shape_den / divisor);
    const std::string display_aspect = RatioText(display);
    // The frame-rate hint is printed only when the decoder knew the rate.
    if (rate.given()) {
        std::printf("LUV keeps no frame rate or aspect: export with --rate %s --aspect %s to restore them "
                    "(to y4m: --rate %s --aspect %s)\n",
                    RatioText(rate).c_str(), display_aspect.c_str(), RatioText(rate).c_str(), pixel_aspect.c_str());
    } else {
        std::printf("LUV keeps no aspect: export with --aspect %s to restore it (to y4m: --aspect %s)\n",
                    display_aspect.c_str(), pixel_aspect.c_str());
    }
}

}  // namespace

std::string ImportUsage() {
    ImportSettings settings;
    OptionSet options;
    DeclareOptions(options, settings);
    return "  luvtool import IN OUT.luv " + options.Synopsis() +
           "\n"
           "      Converts a movie: the first video stream of any file the ffmpeg libraries read (mp4,\n"
           "      mkv, mov, avi, ...), an image sequence given as a pattern such as frames/img%04d.png,\n"
           "      or a YUV4MPEG2 stream (4:2:0: C420, C420jpeg, C420paldv, C420mpeg2; or Cmono;\n"
           "      progressive only), which IN.y4m or - (standard input) without options is read as.\n"
           "      Prints the frame rate and aspect it read. Colours become full-range BT.601, which\n"
           "      lumora shows, from the movie's own range and matrix (its tags; untagged: limited\n"
           "      range, BT.709 from 720 lines up, BT.601 below); the line \"Colours:\" says what was\n"
           "      read and what converted. A movie whose display matrix turns it (a phone's clip) is\n"
           "      turned upright, and a line says so. Chroma planes lose the extra last column and row\n"
           "      of odd sizes. Frames the decoder concealed or could not decode, a file cut short and\n"
           "      a gap in an image sequence's numbering are each said in a \"Warning:\" line.\n" +
           options.Help(6);
}

void CheckImportArguments(const Arguments& arguments) { ReadImportArguments(arguments); }

// Sets the interrupt message before any output is written and clears it once the import has
// returned.
void RunImport(const Arguments& arguments) {
    const ImportSettings settings = ReadImportArguments(arguments);
    RefuseOutputThatIsTheInput(settings.in_name, settings.out_name);
    // Said as the signal ends the tool, after the unfinished output is removed; on a terminal the
    // progress line is cleared first.
    SetStopSignalMessage(std::string(::isatty(STDERR_FILENO) ? "\r\033[K" : "") + "luvtool: import interrupted; " +
                         settings.out_name + " was not written\n");
    // A y4m name without decoding options goes to the y4m reader; any such option routes it
    // through FFmpeg.
    if (IsY4mName(settings.in_name) && !settings.any_option) {
        ImportY4m(settings.in_name, settings.out_name);
    } else {
        ImportWithFfmpeg(settings);
    }
    SetStopSignalMessage("");
}

}  // namespace lumora
