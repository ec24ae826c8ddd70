#include "tools/arguments/encoder_arguments.h"

#include "base/failure.h"

namespace lumora {
namespace {

constexpr int kWorstCrf = 51;  // x264's scale at 8 bits

}  // namespace

void DeclareEncoderOptions(OptionSet& options, EncoderSettings* settings) {
    options.Value(
        "--rate", "R", [settings](const std::string& text) { return ReadFrameRate(text, &settings->rate); },
        "a frame rate N/D, N:D or a decimal number (e.g. 30000/1001 or 25)",
        "frames per second: N/D, N:D or a decimal number (30000/1001, 25,\n29.97); default 30");
    options.Value(
        "--aspect", "W:H",
        [settings](const std::string& text) {
            if (text != "0:0") return ReadAspect(text, &settings->aspect);
            settings->aspect = Ratio{};
            return true;
        },
        "a ratio W:H, W/H or a decimal number (e.g. 16:9 or 2.39:1)",
        "the picture's display aspect (16:9, 4:3, 2.39:1), stored as the shape\nof its pixels; default square pixels");
    options.Whole("--crf", "N", &settings->crf, {0, kWorstCrf},
                  "H.264's quality, 0 (best) to 51; default 18, which looks like the source");
    options.Flag("--lossless", &settings->lossless,
                 "decodes to the same planes: FFV1 in .mkv, .avi and .nut, H.264 with\nqp 0 in .mp4 and .mov");
}

void CheckEncoderSettings(const EncoderSettings& settings) {
    if (settings.lossless && settings.crf) throw Failure("--crf and --lossless exclude each other");
}

}  // namespace lumora
