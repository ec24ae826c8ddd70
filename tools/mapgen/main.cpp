// mapgen: resolution maps for common losses of the visual field, as 8-bit grey bitmaps centred on
// the map's middle (the pixel at width / 2, height / 2, which the program lays on the fixation
// point). 255 keeps full detail, 0 only the coarsest blur.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.h"
#include "files/bmp.h"
#include "platform/temporary_file.h"
#include "tools/mapgen/field_geometry.h"
#include "tools/mapgen/perimetry_field.h"
#include "tools/mapgen/preview_png.h"
#include "tools/arguments/size_argument.h"

namespace lumora {
namespace {

const char kUsage[] =
    "Usage: mapgen OUT.bmp (--size WxH | --movie WxH) --kind KIND [options]\n"
    "\n"
    "Writes an 8-bit grey resolution map of W x H pixels centred on its middle pixel\n"
    "(W/2, H/2); 255 keeps full detail, 0 only the coarsest blur.\n"
    "\n"
    "Options:\n"
    "  --size WxH         size of the map in pixels\n"
    "  --movie WxH        the movie's size (or the screen's, for a movie shown full screen);\n"
    "                     without --size the map is twice as large, so that its centre can\n"
    "                     follow the gaze to every corner of the movie\n"
    "  --kind KIND        the loss to model (required):\n"
    "      normal         the usual fall-off of acuity with eccentricity e (degrees):\n"
    "                     255 * e2 / (e2 + e), full detail at the centre\n"
    "      tunnel         full detail inside a central disc of --radius degrees, 0 outside\n"
    "      scotoma        0 inside a central disc of --radius degrees, full detail outside\n"
    "      ring           0 between --inner and --outer degrees (a ring scotoma)\n"
    "      hemianopia     0 on the --side left|right half of the field\n"
    "      quadrant       0 in the --quadrant upper-left|upper-right|lower-left|lower-right\n"
    "      altitudinal    0 on the --side upper|lower half of the field\n"
    "      perimetry      the sensitivities of a perimetry test read from --field\n"
    "      full           255 everywhere (no loss)\n"
    "\n"
    "Eccentricity (needed by normal, tunnel, scotoma, ring and perimetry) comes either from\n"
    "the viewing geometry, which gives each pixel its true angle at the eye on a flat screen:\n"
    "  --distance-cm D    distance from the eye to the screen\n"
    "  --screen-cm W      the screen's visible width\n"
    "  --screen-px N      the same width in pixels (set video_width to N); NxH also gives\n"
    "                     the screen's height, for the outline of the preview\n"
    "                     A pixel r pixels from the centre is atan(r * W / N / D) degrees out.\n"
    "                     mapgen then prints the screen_width_cm and resmap_degrees lines\n"
    "                     that make lumora report the viewing distance D for this map.\n"
    "or from a fixed number of degrees per pixel, which overstates angles away from the centre:\n"
    "  --degrees D        visual angle across the map's width, spread evenly over its pixels\n"
    "\n"
    "  --radius R         disc radius in degrees (required for tunnel and scotoma)\n"
    "  --inner R1 --outer R2   the ring's edges in degrees (required for ring)\n"
    "  --side SIDE        the blind half: left|right for hemianopia, upper|lower for altitudinal\n"
    "  --quadrant Q       the blind quadrant for quadrant\n"
    "  --e2 E             eccentricity in degrees at which normal falls to half (default 2.3)\n"
    "  --field FILE.csv   for perimetry: rows of x degrees (right of fixation), y degrees\n"
    "                     (above fixation), sensitivity in dB, as a 24-2, 30-2 or 10-2 test\n"
    "                     exports them; one header line and lines starting with # are skipped.\n"
    "                     Between the tested points the dB values are interpolated by a\n"
    "                     thin-plate spline (smooth, exact at every tested point); beyond the\n"
    "                     outermost tested eccentricity each direction keeps the value found\n"
    "                     at that eccentricity.\n"
    "  --db-blind B       dB at or below which the map is 0 (default 0)\n"
    "  --db-normal N      dB at or above which the map is 255 (default 30); linear between\n"
    "  --preview OUT.png  also draws the map in grey with red rings every 5 degrees (every\n"
    "                     10 when the map reaches beyond 30 degrees) and, in green, the\n"
    "                     outline of the screen (or else of the movie) placed at the map's centre\n"
    "  --help             this text\n"
    "\n"
    "Files are written under a temporary name and appear only when complete.\n";

double ParseNumber(const std::string& text, const char* option) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        throw Failure("invalid " + std::string(option) + " " + text + " (expected a number)");
    }
    return value;
}

double ParsePositive(const std::string& text, const char* option) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value <= 0) {
        throw Failure("invalid " + std::string(option) + " " + text + " (expected a number above 0)");
    }
    return value;
}

// N or NxH.
void ParseScreenPixels(const std::string& text, int32_t* width, int32_t* height) {
    if (text.find('x') != std::string::npos) {
        ParseSize(text, "--screen-px", width, height);
        return;
    }
    const double value = ParsePositive(text, "--screen-px");
    if (value != std::floor(value) || value > INT32_MAX) throw Failure("invalid --screen-px " + text);
    *width = static_cast<int32_t>(value);
}

struct Options {
    std::string out_name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t movie_width = 0;
    int32_t movie_height = 0;
    std::string kind;
    double degrees = 0;
    ViewingGeometry geometry;
    int32_t screen_height = 0;
    double radius = 0;
    double inner = 0;
    double outer = 0;
    std::string side;
    std::string quadrant;
    double e2 = 2.3;
    std::string field_name;
    double db_blind = 0;
    double db_normal = 30;
    std::string preview_name;

    bool has_geometry() const { return geometry.distance_cm > 0; }
};

bool OneOf(const std::string& value, std::initializer_list<const char*> choices) {
    for (const char* choice : choices) {
        if (value == choice) return true;
    }
    return false;
}

void CheckOptions(Options& options) {
    if (options.out_name.empty()) throw Failure("no output file given (see mapgen --help)");
    if (options.width == 0 && options.movie_width != 0) {
        if (options.movie_width > INT32_MAX / 2 || options.movie_height > INT32_MAX / 2) {
            throw Failure("--size is too large for a bitmap file");
        }
        options.width = 2 * options.movie_width;
        options.height = 2 * options.movie_height;
    }
    if (options.width == 0) throw Failure("--size WxH is required (or --movie WxH)");
    const std::string& kind = options.kind;
    if (kind.empty()) {
        throw Failure("--kind is required: normal, tunnel, scotoma, ring, hemianopia, quadrant, altitudinal, "
                      "perimetry or full");
    }
    if (!OneOf(kind, {"normal", "tunnel", "scotoma", "ring", "hemianopia", "quadrant", "altitudinal", "perimetry",
                      "full"})) {
        throw Failure("unknown --kind " + kind +
                      " (expected normal, tunnel, scotoma, ring, hemianopia, quadrant, altitudinal, perimetry or "
                      "full)");
    }
    const ViewingGeometry& g = options.geometry;
    const int given = (g.distance_cm > 0) + (g.screen_cm > 0) + (g.screen_px > 0);
    if (given != 0 && given != 3) throw Failure("--distance-cm, --screen-cm and --screen-px go together");
    if (given == 3 && options.degrees != 0) throw Failure("give either --degrees or the viewing geometry, not both");
    if (OneOf(kind, {"normal", "tunnel", "scotoma", "ring", "perimetry"}) && options.degrees == 0 && given == 0) {
        throw Failure("--degrees D is required for --kind " + kind +
                      " (or --distance-cm, --screen-cm and --screen-px)");
    }
    if (OneOf(kind, {"tunnel", "scotoma"}) && options.radius == 0) {
        throw Failure("--radius R is required for --kind " + kind);
    }
    if (kind == "ring" && (options.outer == 0 || options.inner >= options.outer)) {
        throw Failure("--inner R1 and --outer R2 with R1 below R2 are required for --kind ring");
    }
    if (kind == "hemianopia" && !OneOf(options.side, {"left", "right"})) {
        throw Failure("--side left or --side right is required for --kind hemianopia");
    }
    if (kind == "altitudinal" && !OneOf(options.side, {"upper", "lower"})) {
        throw Failure("--side upper or --side lower is required for --kind altitudinal");
    }
    if (kind == "quadrant" && !OneOf(options.quadrant, {"upper-left", "upper-right", "lower-left", "lower-right"})) {
        throw Failure("--quadrant upper-left, upper-right, lower-left or lower-right is required for --kind quadrant");
    }
    if (kind == "perimetry" && options.field_name.empty()) throw Failure("--field FILE is required for --kind perimetry");
    if (options.db_blind >= options.db_normal) throw Failure("--db-blind must be below --db-normal");
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--")) {
            if (i + 1 == argc) throw Failure(argument + " needs a value (see mapgen --help)");
            const std::string value = argv[++i];
            if (argument == "--size") {
                ParseSize(value, "--size", &options.width, &options.height);
            } else if (argument == "--movie") {
                ParseSize(value, "--movie", &options.movie_width, &options.movie_height);
            } else if (argument == "--kind") {
                options.kind = value;
            } else if (argument == "--degrees") {
                options.degrees = ParsePositive(value, "--degrees");
            } else if (argument == "--distance-cm") {
                options.geometry.distance_cm = ParsePositive(value, "--distance-cm");
            } else if (argument == "--screen-cm") {
                options.geometry.screen_cm = ParsePositive(value, "--screen-cm");
            } else if (argument == "--screen-px") {
                ParseScreenPixels(value, &options.geometry.screen_px, &options.screen_height);
            } else if (argument == "--radius") {
                options.radius = ParsePositive(value, "--radius");
            } else if (argument == "--inner") {
                options.inner = ParseNumber(value, "--inner");
            } else if (argument == "--outer") {
                options.outer = ParsePositive(value, "--outer");
            } else if (argument == "--side") {
                options.side = value;
            } else if (argument == "--quadrant") {
                options.quadrant = value;
            } else if (argument == "--e2") {
                options.e2 = ParsePositive(value, "--e2");
            } else if (argument == "--field") {
                options.field_name = value;
            } else if (argument == "--db-blind") {
                options.db_blind = ParseNumber(value, "--db-blind");
            } else if (argument == "--db-normal") {
                options.db_normal = ParseNumber(value, "--db-normal");
            } else if (argument == "--preview") {
                options.preview_name = value;
            } else {
                throw Failure("unknown option " + argument + " (see mapgen --help)");
            }
        } else if (options.out_name.empty()) {
            options.out_name = argument;
        } else {
            throw Failure("unexpected argument " + argument + " (see mapgen --help)");
        }
    }
    CheckOptions(options);
    return options;
}

class MapMaker {
public:
    explicit MapMaker(const Options& options)
        : options_(options),
          mapping_(options.has_geometry() ? FieldMapping::Flat(options.geometry)
                                          : FieldMapping::Linear(options.degrees / options.width)) {
        if (options.kind == "perimetry") field_.emplace(PerimetryField::Load(options.field_name));
    }

    const FieldMapping& mapping() const { return mapping_; }

    uint8_t Value(int64_t x, int64_t y) const {
        const int64_t dx = x - options_.width / 2;
        const int64_t dy = y - options_.height / 2;
        const std::string& kind = options_.kind;
        if (kind == "hemianopia") return (options_.side == "left" ? dx < 0 : dx > 0) ? 0 : 255;
        if (kind == "altitudinal") return (options_.side == "upper" ? dy < 0 : dy > 0) ? 0 : 255;
        if (kind == "quadrant") {
            const bool upper = options_.quadrant.starts_with("upper");
            const bool left = options_.quadrant.ends_with("left");
            return ((upper ? dy < 0 : dy > 0) && (left ? dx < 0 : dx > 0)) ? 0 : 255;
        }
        if (kind == "full") return 255;
        const FieldPoint point = mapping_.At(dx, dy);
        const double e = point.eccentricity;
        if (kind == "normal") return static_cast<uint8_t>(std::lround(255.0 * options_.e2 / (options_.e2 + e)));
        if (kind == "tunnel") return e <= options_.radius ? 255 : 0;
        if (kind == "scotoma") return e <= options_.radius ? 0 : 255;
        if (kind == "ring") return e >= options_.inner && e <= options_.outer ? 0 : 255;
        return MapValueOfDecibels(field_->Sensitivity(point.x, point.y), options_.db_blind, options_.db_normal);
    }

private:
    const Options& options_;
    FieldMapping mapping_;
    std::optional<PerimetryField> field_;
};

void WritePreview(const Options& options, const FieldMapping& mapping, const std::vector<uint8_t>& pixels,
                  int64_t stride) {
    const int32_t w = options.width;
    const int32_t h = options.height;
    const double reach = mapping.Eccentricity(std::hypot(w / 2.0, h / 2.0));
    const double step = reach > 30 ? 10 : 5;
    PreviewPicture picture(w, h);
    // The ring number of each pixel; a pixel whose right or lower neighbour lies in another ring is
    // on a ring line.
    auto ring = [&](int64_t x, int64_t y) {
        return static_cast<int64_t>(std::floor(mapping.At(x - w / 2, y - h / 2).eccentricity / step));
    };
    std::vector<int64_t> below(static_cast<std::size_t>(w));
    for (int64_t x = 0; x < w; ++x) below[static_cast<std::size_t>(x)] = ring(x, 0);
    for (int64_t y = 0; y < h; ++y) {
        for (int64_t x = 0; x < w; ++x) {
            const int64_t here = below[static_cast<std::size_t>(x)];
            const int64_t next_below = y + 1 < h ? ring(x, y + 1) : here;
            const int64_t right = x + 1 < w ? ring(x + 1, y) : here;
            below[static_cast<std::size_t>(x)] = next_below;
            const uint8_t grey = pixels[static_cast<std::size_t>(y * stride + x)];
            if (here != right || here != next_below) {
                picture.Set(static_cast<int32_t>(x), static_cast<int32_t>(y), 255, 0, 0);
            } else {
                picture.Set(static_cast<int32_t>(x), static_cast<int32_t>(y), grey, grey, grey);
            }
        }
    }
    if (options.has_geometry() && options.screen_height > 0) {
        picture.CentredOutline(options.geometry.screen_px, options.screen_height, 0, 255, 0);
    } else if (options.movie_width > 0) {
        picture.CentredOutline(options.movie_width, options.movie_height, 0, 255, 0);
    } else if (options.has_geometry()) {
        // Only the width is known: the screen's left and right edges, full height.
        picture.CentredOutline(options.geometry.screen_px, h + 2, 0, 255, 0);
    }
    TemporaryFile temporary;
    if (!temporary.Create(options.preview_name)) throw Failure(temporary.error());
    picture.Write(temporary.name());
    if (!temporary.Commit()) throw Failure(temporary.error());
}

void Run(const Options& options) {
    const int64_t stride = (static_cast<int64_t>(options.width) + 3) / 4 * 4;
    // A bitmap file gives its size in a signed 32-bit field.
    if (stride * options.height + 1078 > INT32_MAX) throw Failure("--size is too large for a bitmap file");
    const MapMaker maker(options);
    std::vector<uint8_t> pixels(static_cast<std::size_t>(stride * options.height));
    for (int64_t y = 0; y < options.height; ++y) {
        for (int64_t x = 0; x < options.width; ++x) pixels[static_cast<std::size_t>(y * stride + x)] = maker.Value(x, y);
    }
    Bitmap map{options.width, options.height, static_cast<int32_t>(stride), pixels.data(), BitmapFormat::Grey8};
    TemporaryFile temporary;
    if (!temporary.Create(options.out_name)) throw Failure(temporary.error());
    if (!WriteBitmap(&map, temporary.name().c_str())) {
        throw Failure("Could not write " + options.out_name + ": " + GetBitmapError());
    }
    if (!options.preview_name.empty()) WritePreview(options, maker.mapping(), pixels, stride);
    if (!temporary.Commit()) throw Failure(temporary.error());
    std::printf("%s: %d x %d, %s\n", options.out_name.c_str(), options.width, options.height, options.kind.c_str());
    if (options.has_geometry()) {
        std::printf("For the parameter file (with video_width %d):\n", options.geometry.screen_px);
        std::printf("screen_width_cm %.4f\n", options.geometry.screen_cm);
        std::printf("resmap_degrees %.4f\n", ResmapDegrees(options.geometry, options.width));
    }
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
