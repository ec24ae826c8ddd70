#include "tools/arguments/encoder_arguments.h"

#include <charconv>

#include "base/failure.h"

namespace lumora {
namespace {

constexpr int kWorstCrf = 51;  // x264's scale at 8 bits

}  // namespace

const char kEncoderArgumentsHelp[] =
    "      --rate R      frames per second: N/D, N:D or a decimal number (30000/1001, 25,\n"
    "                    29.97); default 30\n"
    "      --aspect W:H  the picture's display aspect (16:9, 4:3, 2.39:1), stored as the shape\n"
    "                    of its pixels; default square pixels\n"
    "      --crf N       H.264's quality, 0 (best) to 51; default 18, which looks like the source\n"
    "      --lossless    decodes to the same planes: FFV1 in .mkv, .avi and .nut, H.264 with\n"
    "                    qp 0 in .mp4 and .mov\n";

bool IsEncoderOptionWithValue(const std::string& argument) {
    return argument == "--rate" || argument == "--aspect" || argument == "--crf";
}

bool TakeEncoderArgument(const std::vector<std::string>& arguments, std::size_t& index, EncoderSettings& settings) {
    const std::string& option = arguments[index];
    if (option == "--lossless") {
        settings.lossless = true;
        return true;
    }
    if (!IsEncoderOptionWithValue(option)) return false;
    if (index + 1 == arguments.size()) throw Failure(option + " needs a value");
    const std::string& value = arguments[++index];
    if (option == "--rate") {
        settings.rate = ParseFrameRate(value);
    } else if (option == "--aspect") {
        settings.aspect = ParseDisplayAspect(value);
    } else {
        int crf = -1;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), crf);
        if (error != std::errc() || end != value.data() + value.size() || crf < 0 || crf > kWorstCrf) {
            throw Failure("invalid --crf " + value + " (expected a whole number from 0 to 51)");
        }
        settings.crf = crf;
    }
    return true;
}

void CheckEncoderSettings(const EncoderSettings& settings) {
    if (settings.lossless && settings.crf) throw Failure("--crf and --lossless exclude each other");
}

}  // namespace lumora
