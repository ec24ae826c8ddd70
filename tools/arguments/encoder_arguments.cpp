/*
 * Declares the movie-writing options on an OptionSet, each writing straight into the
 * EncoderSettings it was given, and checks afterwards the one pair that conflicts. Each Value
 * callback returns false to reject its text, while --crf and --encoder-threads are bounded ranges
 * read by Whole.
 */
#include "tools/arguments/encoder_arguments.h"

#include <algorithm>

#include "base/failure.h"

namespace lumora {
namespace {

// Upper bound of the --crf range; 0 is the lower.
constexpr int kWorstCrf = 51;  // x264's scale at 8 bits

// "ultrafast, superfast, ..., placebo", for a name that is not one of them.
std::string PresetNames() {
    // Joins the names with ", " between them and nothing before the first, for the option's error
    // text.
    std::string names;
    for (const std::string_view name : kH264Presets) names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

}  // namespace

void DeclareEncoderOptions(OptionSet& options, EncoderSettings* settings) {
    options.Value(
        "--rate", "R", [settings](const std::string& text) { return ReadFrameRate(text, &settings->rate); },
        "a frame rate N/D, N:D or a decimal number (e.g. 30000/1001 or 25)",
        "frames per second: N/D, N:D or a decimal number (30000/1001, 25,\n29.97); default 30");
    options.Value(
        "--aspect", "W:H",
        [settings](const std::string& text) {
            // 0:0 is not parsed as a ratio but clears the aspect back to a default Ratio, which
            // reads as not given.
            if (text != "0:0") return ReadAspect(text, &settings->aspect);
            settings->aspect = Ratio{};
            return true;
        },
        "a ratio W:H, W/H or a decimal number (e.g. 16:9 or 2.39:1)",
        "the picture's display aspect (16:9, 4:3, 2.39:1), stored as the shape\nof its pixels; default square pixels");
    options.Whole("--crf", "N", &settings->crf, {0, kWorstCrf},
                  "H.264's quality, 0 (best) to 51; default 18, which looks like the source");
    options.Value(
        "--preset", "NAME",
        [settings](const std::string& text) {
            // Only exact names from kH264Presets are taken; the comparison keeps case, so "Medium"
            // is refused.
            if (std::find(kH264Presets.begin(), kH264Presets.end(), text) == kH264Presets.end()) return false;
            settings->preset = text;
            return true;
        },
        "one of x264's presets: " + PresetNames(),
        "H.264's speed against compression, fastest first: ultrafast,\n"
        "superfast, veryfast, faster, fast, medium, slow, slower, veryslow,\n"
        "placebo (a slower one gets more picture for each byte); default medium");
    // 0 lies inside the range because it leaves the choice of threads to x264.
    options.Whole("--encoder-threads", "N", &settings->threads, {0, kMostH264Threads},
                  "H.264's threads, 0 to 64; default 0, x264's choice (1.5 per core).\n"
                  "The file's bytes depend on the number: give one to make the same\n"
                  "file on every machine");
    options.Flag("--lossless", &settings->lossless,
                 "decodes to the same planes: FFV1 in .mkv, .avi and .nut, H.264 with\nqp 0 in .mp4 and .mov");
}

void CheckEncoderSettings(const EncoderSettings& settings) {
    // This can only be checked once all options are read, since either may come first on the
    // command line.
    if (settings.lossless && settings.crf) throw Failure("--crf and --lossless exclude each other");
}

}  // namespace lumora
