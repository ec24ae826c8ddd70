// Export to any container FFmpeg's libraries write (.mp4, .mkv, .mov, ...) through MovieEncoder;
// y4m keeps its own writer (convert.cpp).

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.h"
#include "base/progress_bar.h"
#include "files/luv.h"
#include "media/movie_encoder.h"
#include "platform/regular_file.h"
#include "tools/arguments/encoder_arguments.h"
#include "tools/luvtool/commands.h"

namespace lumora {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool EndsWithY4m(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".y4m";
}

}  // namespace

bool ExportsToY4m(const Arguments& arguments) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (IsEncoderOptionWithValue(arguments[i])) {
            ++i;
        } else if (!arguments[i].starts_with("--")) {
            names.push_back(arguments[i]);
        }
    }
    // Without both names the y4m path says what is missing.
    return names.size() != 2 || names[1] == "-" || EndsWithY4m(names[1]);
}

void RunEncodedExport(const Arguments& arguments) {
    EncoderSettings settings;
    std::vector<std::string> names;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (TakeEncoderArgument(arguments, i, settings)) continue;
        if (arguments[i].starts_with("--")) throw Failure("unknown option " + arguments[i] + " for export");
        names.push_back(arguments[i]);
    }
    CheckEncoderSettings(settings);
    const std::string& in_name = names[0];
    const std::string& out_name = names[1];
    RefuseOutputThatIsTheInput(in_name, out_name);

    LuvFile luv;
    if (!ReadLuvHeader(&luv, in_name.c_str())) throw Failure(in_name + ": " + luv.error);
    const std::unique_ptr<std::FILE, FileCloser> in(OpenRegularFileStream(in_name.c_str()));
    if (!in || std::fseek(in.get(), kLuvHeaderBytes, SEEK_SET) != 0) {
        throw Failure("Could not open " + in_name + " for reading");
    }
    const bool grey = luv.grey == 1;
    MovieEncoder encoder(out_name, luv.width, luv.height, grey, settings);

    const auto frame_bytes = static_cast<std::size_t>(LuvFrameSize(&luv));
    const auto frame = std::make_unique_for_overwrite<uint8_t[]>(frame_bytes);
    const uint8_t* y = frame.get();
    const uint8_t* u = y + LuvYPlaneSize(&luv);
    const uint8_t* v = u + LuvUPlaneSize(&luv);
    ProgressBar progress("Exporting", luv.frames, ProgressUnit::Frames);
    for (int32_t i = 0; i < luv.frames; ++i) {
        if (std::fread(frame.get(), 1, frame_bytes, in.get()) != frame_bytes) {
            throw Failure(in_name + ": frame " + std::to_string(i) + " of " + std::to_string(luv.frames) +
                          " is cut short");
        }
        encoder.WriteFrame(y, u, v);
        progress.Update(i + 1);
    }
    encoder.Finish();
    progress.Finish();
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
