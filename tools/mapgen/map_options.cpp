/*
 * Reads mapgen's command line into MapOptions. DeclareOptions ties each option to a field and its
 * help text, and both the help and the parsing use that one declaration. ReadMapOptions parses the
 * arguments, takes the single name as the output file, sets the dB limits for deviation fields,
 * then lets CheckOptions fill the size from --movie and refuse bad combinations. A numeric field
 * left at 0 stands for "not given"; this works because most of those options accept only values
 * above 0 or at least 1.
 */
#include "tools/mapgen/map_options.h"

#include <climits>

#include "base/failure.h"
#include "options/option_set.h"
#include "options/option_values.h"
#include "tools/mapgen/map_kinds.h"

namespace lumora {
namespace {

// --screen-px: N, or NxH when the screen's height is wanted for the preview's outline.
bool ReadScreenPixels(const std::string& text, MapOptions& options) {
    // With an 'x', both parts are read, into screen_px and screen_height.
    if (text.find('x') != std::string::npos) {
        return ReadNumberPair(text, 'x', true, &options.geometry.screen_px, &options.screen_height);
    }
    long long width = 0;
    // Kept between 1 and INT32_MAX, so the cast below cannot overflow.
    if (!ReadWholeNumber(text, &width) || width < 1 || width > INT32_MAX) return false;
    options.geometry.screen_px = static_cast<int32_t>(width);
    return true;
}

// The options, declared once for reading and for the help text. A new option is one more line here
// (and its field in MapOptions).
void DeclareOptions(OptionSet& options, MapOptions& map) {
    options.Size("--size", "WxH", &map.width, &map.height, "size of the map in pixels");
    options.Size("--movie", "WxH", &map.movie_width, &map.movie_height,
                 "the movie's size (or the screen's, for a movie shown full screen);\n"
                 "without --size the map is twice as large, so that its centre can\n"
                 "follow the gaze to every corner of the movie");
    options.Value(
        "--kind", "KIND",
        [&map](const std::string& text) {
            // An unknown name leaves kind null and makes the parser refuse the value.
            map.kind = FindMapKind(text);
            return map.kind != nullptr;
        },
        "a map kind (" + MapKindNames() + ")", "the loss to model (required):");
    std::string kinds = MapKindsHelp();
    // Drops the final '\n' of MapKindsHelp's last line before the text is handed to HelpLine.
    kinds.pop_back();
    options.HelpLine(kinds);
    options.HelpLine(
        "\n"
        "Eccentricity (needed by normal, tunnel, scotoma, ring and perimetry) comes either from\n"
        "the viewing geometry, which gives each pixel its true angle at the eye on a flat screen:");
    options.Real("--distance-cm", "D", &map.geometry.distance_cm, RealRange::Above(0),
                 "distance from the eye to the screen");
    options.Real("--screen-cm", "W", &map.geometry.screen_cm, RealRange::Above(0), "the screen's visible width");
    options.Value(
        "--screen-px", "N", [&map](const std::string& text) { return ReadScreenPixels(text, map); },
        "a whole number of pixels N or NxH, at least 1",
        "the same width in pixels (set video_width to N); NxH also gives\n"
        "the screen's height, for the outline of the preview\n"
        "A pixel r pixels from the centre is atan(r * W / N / D) degrees out.\n"
        "mapgen then prints the screen_width_cm and resmap_degrees lines\n"
        "that make lumora report the viewing distance D for this map.");
    options.HelpLine("or from a fixed number of degrees per pixel, which overstates angles away from the centre:");
    options.Real("--degrees", "D", &map.degrees, RealRange::Above(0),
                 "visual angle across the map's width, spread evenly over its pixels");
    options.HelpLine("");
    options.Real("--radius", "R", &map.radius, RealRange::Above(0), "disc radius in degrees (required for tunnel and scotoma)");
    // Any value is accepted for --inner, so 0 or a negative inner edge is allowed; NeedsRing only
    // demands that it lie below --outer.
    options.Real("--inner", "R1", &map.inner, RealRange::Any(), "the ring's inner edge in degrees (required for ring)");
    options.Real("--outer", "R2", &map.outer, RealRange::Above(0), "the ring's outer edge in degrees (required for ring)");
    options.Text("--side", "SIDE", &map.side,
                 "the blind half: left|right for hemianopia, upper|lower for altitudinal");
    options.Text("--quadrant", "Q", &map.quadrant, "the blind quadrant for quadrant");
    options.Real("--e2", "E", &map.e2, RealRange::Above(0),
                 "eccentricity in degrees at which normal falls to half (default 2.3)");
    options.Text("--field", "FILE.csv", &map.field_name,
                 "for perimetry: rows of x degrees (right of fixation), y degrees\n"
                 "(above fixation), dB (see --values), as a 24-2, 30-2 or 10-2 test\n"
                 "exports them; one header line and lines starting with # are skipped.\n"
                 "Between the tested points the dB values are interpolated by a\n"
                 "thin-plate spline (smooth, exact at every tested point); beyond the\n"
                 "outermost tested eccentricity each direction keeps the value found\n"
                 "at that eccentricity.");
    options.Value(
        "--values", "V",
        [&map](const std::string& text) {
            if (text != "sensitivity" && text != "deviation") return false;
            map.values = text == "sensitivity" ? FieldValues::Sensitivity : FieldValues::Deviation;
            return true;
        },
        "sensitivity or deviation",
        "what the field's dB are: sensitivity (thresholds, the default) or\n"
        "deviation (total deviation from the age-normal thresholds: 0 is\n"
        "normal and keeps full detail, negative is a loss)");
    // Any value is accepted so that negative deviation limits can be given.
    options.Real("--db-blind", "B", &map.db_blind, RealRange::Any(),
                 "dB at or below which the map is 0 (default 0; for deviation the\n"
                 "deviation at which nothing is left, below 0, default -30)");
    options.Real("--db-normal", "N", &map.db_normal, RealRange::Any(),
                 "sensitivity in dB at or above which the map is 255 (default 30);\n"
                 "linear between (for deviation: 0 dB and above is 255)");
    options.Text("--preview", "OUT.png", &map.preview_name,
                 "also draws the map in grey with red rings every 5 degrees (every\n"
                 "10 when the map reaches beyond 30 degrees) and, in green, the\n"
                 "outline of the screen (or else of the movie) placed at the map's centre;\n"
                 "each ring is labelled with its degrees along the right half of\n"
                 "the middle row, and a perimetry map is hatched in blue outside the\n"
                 "convex hull of the tested points, where nothing was measured");
    options.HelpLine("");
    options.Flag("--explain", &map.explain,
                 "writes no map: prints which pyramid level each map value keeps in\n"
                 "full and that level's cutoff in cycles per degree at the centre of\n"
                 "the view, for the viewing geometry (required) and --levels, with\n"
                 "lumora's default criterion 0.5 and mask_threshold 0");
    // --levels is kept between 2 and 16.
    options.Whole("--levels", "L", &map.levels, WholeRange{2, 16},
                  "pyramid levels, as pyramid_levels of the parameter file (default 5)");
    options.Flag("--help,-h", &map.help, "this text");
}

// --explain needs the geometry alone and writes nothing.
void CheckExplainOptions(const MapOptions& options) {
    // --explain writes nothing, so a file name or a preview name is a mistake here.
    if (!options.out_name.empty() || !options.preview_name.empty()) {
        throw Failure("--explain prints a table and writes no map: leave out OUT.bmp and --preview");
    }
    const ViewingGeometry& g = options.geometry;
    // A value of 0 means the option was not given; the options themselves refuse 0.
    if (g.distance_cm == 0 || g.screen_cm == 0 || g.screen_px == 0) {
        throw Failure("--explain needs the viewing geometry: --distance-cm, --screen-cm and --screen-px");
    }
}

// A deviation of 0 dB is normal; --db-blind places the loss at which nothing is left below it.
void SetFieldValueLimits(MapOptions& options, bool blind_given, bool normal_given) {
    // For sensitivity, the defaults or the given values stay as they are.
    if (options.values == FieldValues::Sensitivity) return;
    if (normal_given) throw Failure("--db-normal is for --values sensitivity: a deviation of 0 dB is normal");
    // --db-blind is replaced by the deviation default only when it was not given, so a blind limit
    // given by the user is kept.
    if (!blind_given) options.db_blind = kDefaultDeviationBlind;
    // Written as "not below 0", so any value that is not below zero fails.
    if (!(options.db_blind < 0)) throw Failure("--db-blind for --values deviation must be below 0 dB");
    // Fixing db_normal at 0 makes the later db_blind < db_normal check hold for any accepted
    // deviation limit.
    options.db_normal = 0;
}

void CheckOptions(MapOptions& options) {
    if (options.explain) {
        CheckExplainOptions(options);
        return;
    }
    if (options.out_name.empty()) throw Failure("no output file given (see mapgen --help)");
    // --size wins over --movie; a 1920x1080 movie gives a 3840x2160 map.
    if (options.width == 0 && options.movie_width != 0) {
        // Halves of INT32_MAX are the largest sizes that can be doubled without overflowing int32.
        if (options.movie_width > INT32_MAX / 2 || options.movie_height > INT32_MAX / 2) {
            throw Failure("--size is too large for a bitmap file");
        }
        options.width = 2 * options.movie_width;
        options.height = 2 * options.movie_height;
    }
    if (options.width == 0) throw Failure("--size WxH is required (or --movie WxH)");
    // A bitmap file gives its size in a signed 32-bit field.
    const int64_t stride = (static_cast<int64_t>(options.width) + 3) / 4 * 4;
    // The whole file, the padded pixels plus 1078 more bytes, must fit in INT32_MAX; for example,
    // a width of 1001 is counted as 1004 per row.
    if (stride * options.height + 1078 > INT32_MAX) throw Failure("--size is too large for a bitmap file");
    if (options.kind == nullptr) throw Failure("--kind is required: " + MapKindNames());
    const ViewingGeometry& g = options.geometry;
    // Adds up the geometry options given (each bool counts as 0 or 1); anything but none or all
    // three is refused.
    const int given = (g.distance_cm > 0) + (g.screen_cm > 0) + (g.screen_px > 0);
    if (given != 0 && given != 3) throw Failure("--distance-cm, --screen-cm and --screen-px go together");
    if (given == 3 && options.degrees != 0) throw Failure("give either --degrees or the viewing geometry, not both");
    // Kinds that need no eccentricity may have neither --degrees nor the geometry.
    if (options.kind->needs_eccentricity && options.degrees == 0 && given == 0) {
        throw Failure(std::string("--degrees D is required for --kind ") + options.kind->name +
                      " (or --distance-cm, --screen-cm and --screen-px)");
    }
    // kind is known to be non-null here.
    options.kind->check(options);
    // Applies to every kind, including those that do not use dB values.
    if (options.db_blind >= options.db_normal) throw Failure("--db-blind must be below --db-normal");
}

}  // namespace

std::string MapOptionsHelp() {
    MapOptions map;
    OptionSet options;
    DeclareOptions(options, map);
    return options.Help(2);
}

MapOptions ReadMapOptions(const std::vector<std::string>& arguments) {
    MapOptions map;
    OptionSet options;
    DeclareOptions(options, map);
    const std::vector<std::string> names = options.Parse(arguments);
    // Returns before any checks so that --help works with an otherwise incomplete command line.
    if (map.help) return map;
    // Only one name, the output file, is accepted; the second name is quoted in the error.
    if (names.size() > 1) throw OptionError("unexpected argument " + names[1] + " (see mapgen --help)");
    if (!names.empty()) map.out_name = names[0];
    // Must come before CheckOptions, whose final check compares the limits set here.
    SetFieldValueLimits(map, options.Given("--db-blind"), options.Given("--db-normal"));
    CheckOptions(map);
    return map;
}

}  // namespace lumora
