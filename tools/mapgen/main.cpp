// mapgen: resolution maps for common losses of the visual field, as 8-bit grey bitmaps centred on
// the map's middle (the pixel at width / 2, height / 2, which the program lays on the fixation
// point). 255 keeps full detail, 0 only the coarsest blur.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/failure.h"
#include "files/bmp.h"
#include "platform/temporary_file.h"
#include "tools/arguments/size_argument.h"

namespace lumora {
namespace {

const char kUsage[] =
    "Usage: mapgen OUT.bmp --size WxH --kind KIND [options]\n"
    "\n"
    "Writes an 8-bit grey resolution map of W x H pixels centred on its middle pixel\n"
    "(W/2, H/2); 255 keeps full detail, 0 only the coarsest blur.\n"
    "\n"
    "Options:\n"
    "  --size WxH         size of the map in pixels (required)\n"
    "  --kind KIND        the loss to model (required):\n"
    "      normal         the usual fall-off of acuity with eccentricity e (degrees):\n"
    "                     255 * e2 / (e2 + e), full detail at the centre\n"
    "      tunnel         full detail inside a central disc of --radius degrees, 0 outside\n"
    "      scotoma        0 inside a central disc of --radius degrees, full detail outside\n"
    "      hemianopia     0 on the --side half of the field, full detail on the other\n"
    "      full           255 everywhere (no loss)\n"
    "  --degrees D        visual angle across the map's width, in degrees\n"
    "                     (required for normal, tunnel and scotoma)\n"
    "  --radius R         disc radius in degrees (required for tunnel and scotoma)\n"
    "  --side left|right  the blind half for hemianopia (required for hemianopia)\n"
    "  --e2 E             eccentricity in degrees at which normal falls to half (default 2.3)\n"
    "  --help             this text\n"
    "\n"
    "The file is written under a temporary name and appears only when complete.\n";

double ParsePositive(const std::string& text, const char* option) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0) {
        throw Failure("invalid " + std::string(option) + " " + text + " (expected a number above 0)");
    }
    return value;
}

struct Options {
    std::string out_name;
    int32_t width = 0;
    int32_t height = 0;
    std::string kind;
    double degrees = 0;
    double radius = 0;
    std::string side;
    double e2 = 2.3;
};

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--")) {
            if (i + 1 == argc) throw Failure(argument + " needs a value (see mapgen --help)");
            const std::string value = argv[++i];
            if (argument == "--size") {
                ParseSize(value, "--size", &options.width, &options.height);
            } else if (argument == "--kind") {
                options.kind = value;
            } else if (argument == "--degrees") {
                options.degrees = ParsePositive(value, "--degrees");
            } else if (argument == "--radius") {
                options.radius = ParsePositive(value, "--radius");
            } else if (argument == "--side") {
                options.side = value;
            } else if (argument == "--e2") {
                options.e2 = ParsePositive(value, "--e2");
            } else {
                throw Failure("unknown option " + argument + " (see mapgen --help)");
            }
        } else if (options.out_name.empty()) {
            options.out_name = argument;
        } else {
            throw Failure("unexpected argument " + argument + " (see mapgen --help)");
        }
    }
    if (options.out_name.empty()) throw Failure("no output file given (see mapgen --help)");
    if (options.width == 0) throw Failure("--size WxH is required");
    const std::string& kind = options.kind;
    if (kind.empty()) throw Failure("--kind is required: normal, tunnel, scotoma, hemianopia or full");
    if (kind != "normal" && kind != "tunnel" && kind != "scotoma" && kind != "hemianopia" && kind != "full") {
        throw Failure("unknown --kind " + kind + " (expected normal, tunnel, scotoma, hemianopia or full)");
    }
    if ((kind == "normal" || kind == "tunnel" || kind == "scotoma") && options.degrees == 0) {
        throw Failure("--degrees D is required for --kind " + kind);
    }
    if ((kind == "tunnel" || kind == "scotoma") && options.radius == 0) {
        throw Failure("--radius R is required for --kind " + kind);
    }
    if (kind == "hemianopia" && options.side != "left" && options.side != "right") {
        throw Failure("--side left or --side right is required for --kind hemianopia");
    }
    return options;
}

uint8_t MapValue(const Options& options, int64_t x, int64_t y) {
    const int64_t dx = x - options.width / 2;
    const int64_t dy = y - options.height / 2;
    const double degrees_per_pixel = options.degrees / options.width;
    const double eccentricity = std::sqrt(static_cast<double>(dx * dx + dy * dy)) * degrees_per_pixel;
    const std::string& kind = options.kind;
    if (kind == "normal") {
        return static_cast<uint8_t>(std::lround(255.0 * options.e2 / (options.e2 + eccentricity)));
    }
    if (kind == "tunnel") return eccentricity <= options.radius ? 255 : 0;
    if (kind == "scotoma") return eccentricity <= options.radius ? 0 : 255;
    if (kind == "hemianopia") return (options.side == "left" ? dx < 0 : dx > 0) ? 0 : 255;
    return 255;
}

void Run(const Options& options) {
    const int64_t stride = (static_cast<int64_t>(options.width) + 3) / 4 * 4;
    // A bitmap file gives its size in a signed 32-bit field.
    if (stride * options.height + 1078 > INT32_MAX) throw Failure("--size is too large for a bitmap file");
    std::vector<uint8_t> pixels(static_cast<std::size_t>(stride * options.height));
    for (int64_t y = 0; y < options.height; ++y) {
        for (int64_t x = 0; x < options.width; ++x) pixels[static_cast<std::size_t>(y * stride + x)] = MapValue(options, x, y);
    }
    Bitmap map{options.width, options.height, static_cast<int32_t>(stride), pixels.data(), BitmapFormat::Grey8};
    TemporaryFile temporary;
    if (!temporary.Create(options.out_name)) throw Failure(temporary.error());
    if (!WriteBitmap(&map, temporary.name().c_str())) {
        throw Failure("Could not write " + options.out_name + ": " + GetBitmapError());
    }
    if (!temporary.Commit()) throw Failure(temporary.error());
    std::printf("%s: %d x %d, %s\n", options.out_name.c_str(), options.width, options.height, options.kind.c_str());
}

}  // namespace
}  // namespace lumora

int main(int argc, char** argv) {
    lumora::RemoveTemporaryFilesOnStopSignals();
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
            std::fputs(lumora::kUsage, stdout);
            return 0;
        }
    }
    if (argc == 1) {
        std::fputs(lumora::kUsage, stderr);
        return 2;
    }
    try {
        lumora::Run(lumora::ParseOptions(argc, argv));
    } catch (const lumora::Failure& failure) {
        std::fprintf(stderr, "mapgen: %s\n", failure.what());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "mapgen: out of memory\n");
        return 1;
    }
    return 0;
}
