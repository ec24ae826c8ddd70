/*
 * Keeps the table of field-loss kinds that mapgen can draw. Each row gives a --kind name, a help
 * text, whether the kind needs eccentricities, a check that throws when options it needs are
 * missing, and a maker that returns a per-pixel closure. Option reading finds a row through
 * FindMapKind and runs its check; Run then calls make once and calls the closure for every pixel.
 * Closures that capture the FieldMapping by reference rely on it outliving them. MapKindNames and
 * MapKindsHelp build their text from the same table, so the order of the rows is the order in
 * every message.
 */
#include "tools/mapgen/map_kinds.h"

#include <algorithm>
#include <memory>

#include "base/failure.h"
#include "tools/mapgen/normal_fall_off.h"
#include "tools/mapgen/perimetry_field.h"

namespace lumora {
namespace {

void NeedsRadius(const MapOptions& options) {
    // 0 means --radius was not given, since the option only accepts values above 0.
    if (options.radius == 0) throw Failure(std::string("--radius R is required for --kind ") + options.kind->name);
}

void NeedsRing(const MapOptions& options) {
    // outer is 0 only when unset; inner accepts any value, so it is compared with outer instead.
    if (options.outer == 0 || options.inner >= options.outer) {
        throw Failure("--inner R1 and --outer R2 with R1 below R2 are required for --kind ring");
    }
}

void NeedsLeftOrRight(const MapOptions& options) {
    if (options.side != "left" && options.side != "right") {
        throw Failure("--side left or --side right is required for --kind hemianopia");
    }
}

void NeedsUpperOrLower(const MapOptions& options) {
    if (options.side != "upper" && options.side != "lower") {
        throw Failure("--side upper or --side lower is required for --kind altitudinal");
    }
}

void NeedsQuadrant(const MapOptions& options) {
    const std::string& q = options.quadrant;
    if (q != "upper-left" && q != "upper-right" && q != "lower-left" && q != "lower-right") {
        throw Failure("--quadrant upper-left, upper-right, lower-left or lower-right is required for --kind quadrant");
    }
}

void NeedsField(const MapOptions& options) {
    if (options.field_name.empty()) throw Failure("--field FILE is required for --kind perimetry");
}

MapValue Normal(const MapOptions& options, const FieldMapping& mapping) {
    const double e2 = options.e2;
    // e2 is copied in, while mapping is held by reference.
    return [e2, &mapping](int64_t dx, int64_t dy) { return NormalFallOff(mapping.At(dx, dy).eccentricity, e2); };
}

MapValue Tunnel(const MapOptions& options, const FieldMapping& mapping) {
    const double radius = options.radius;
    return [radius, &mapping](int64_t dx, int64_t dy) -> uint8_t {
        // A pixel exactly at the radius counts as inside the disc.
        return mapping.At(dx, dy).eccentricity <= radius ? 255 : 0;
    };
}

MapValue Scotoma(const MapOptions& options, const FieldMapping& mapping) {
    const double radius = options.radius;
    return [radius, &mapping](int64_t dx, int64_t dy) -> uint8_t {
        return mapping.At(dx, dy).eccentricity <= radius ? 0 : 255;
    };
}

MapValue Ring(const MapOptions& options, const FieldMapping& mapping) {
    const double inner = options.inner;
    const double outer = options.outer;
    return [inner, outer, &mapping](int64_t dx, int64_t dy) -> uint8_t {
        const double e = mapping.At(dx, dy).eccentricity;
        // Both edges belong to the ring: e = inner and e = outer both give 0.
        return e >= inner && e <= outer ? 0 : 255;
    };
}

MapValue Hemianopia(const MapOptions& options, const FieldMapping&) {
    const bool left = options.side == "left";
    // The centre column (dx = 0) keeps 255 for either side.
    return [left](int64_t dx, int64_t) -> uint8_t { return (left ? dx < 0 : dx > 0) ? 0 : 255; };
}

MapValue Quadrant(const MapOptions& options, const FieldMapping&) {
    // NeedsQuadrant has already limited the text to the four names, so checking prefix and suffix
    // is enough.
    const bool upper = options.quadrant.starts_with("upper");
    const bool left = options.quadrant.ends_with("left");
    return [upper, left](int64_t dx, int64_t dy) -> uint8_t {
        // dy < 0 is above the centre, since rows grow downward; the centre row and centre column
        // are never blind.
        return ((upper ? dy < 0 : dy > 0) && (left ? dx < 0 : dx > 0)) ? 0 : 255;
    };
}

MapValue Altitudinal(const MapOptions& options, const FieldMapping&) {
    const bool upper = options.side == "upper";
    return [upper](int64_t, int64_t dy) -> uint8_t { return (upper ? dy < 0 : dy > 0) ? 0 : 255; };
}

MapValue Perimetry(const MapOptions& options, const FieldMapping& mapping) {
    // The field is loaded once, and the shared pointer lets every copy of the closure use that
    // same field.
    const auto field = std::make_shared<const PerimetryField>(PerimetryField::Load(options.field_name));
    const double blind = options.db_blind;
    const double normal = options.db_normal;
    return [field, blind, normal, &mapping](int64_t dx, int64_t dy) {
        const FieldPoint point = mapping.At(dx, dy);
        // point.x and point.y are in degrees with y upward, matching the field file's axes.
        return MapValueOfDecibels(field->Sensitivity(point.x, point.y), blind, normal);
    };
}

MapValue Full(const MapOptions&, const FieldMapping&) {
    return [](int64_t, int64_t) -> uint8_t { return 255; };
}

void NoCheck(const MapOptions&) {}

// The kinds in the order of --help. A new kind is one more row (and its maker above).
const MapKind kKinds[] = {
    {"normal", "the usual fall-off of acuity with eccentricity e (degrees):\n255 * e2 / (e2 + e), full detail at the centre",
     true, NoCheck, Normal},
    {"tunnel", "full detail inside a central disc of --radius degrees, 0 outside", true, NeedsRadius, Tunnel},
    {"scotoma", "0 inside a central disc of --radius degrees, full detail outside", true, NeedsRadius, Scotoma},
    {"ring", "0 between --inner and --outer degrees (a ring scotoma)", true, NeedsRing, Ring},
    {"hemianopia", "0 on the --side left|right half of the field", false, NeedsLeftOrRight, Hemianopia},
    {"quadrant", "0 in the --quadrant upper-left|upper-right|lower-left|lower-right", false, NeedsQuadrant, Quadrant},
    {"altitudinal", "0 on the --side upper|lower half of the field", false, NeedsUpperOrLower, Altitudinal},
    {"perimetry", "the dB of a perimetry test read from --field (see --values)", true, NeedsField, Perimetry},
    {"full", "255 everywhere (no loss)", false, NoCheck, Full},
};

}  // namespace

const MapKind* FindMapKind(const std::string& name) {
    // The name must match exactly, including case.
    const auto found = std::find_if(std::begin(kKinds), std::end(kKinds), [&](const MapKind& kind) { return name == kind.name; });
    return found == std::end(kKinds) ? nullptr : found;
}

std::string MapKindNames() {
    std::string names;
    const std::size_t count = std::size(kKinds);
    for (std::size_t i = 0; i < count; ++i) {
        // Gives "a, b or c": nothing before the first name, " or " before the last, ", "
        // elsewhere; a single kind would give just its name.
        names += i == 0 ? "" : i + 1 == count ? " or " : ", ";
        names += kKinds[i].name;
    }
    return names;
}

std::string MapKindsHelp() {
    std::string help;
    for (const MapKind& kind : kKinds) {
        std::string line = std::string("      ") + kind.name;
        // Pads the name to 21 columns, so help texts line up for names of up to 15 characters.
        line.resize(21, ' ');
        help += line;
        // Each '\n' in a help text continues on a new line indented to column 21.
        for (const char* c = kind.help; *c != '\0'; ++c) help += *c == '\n' ? std::string("\n") + std::string(21, ' ') : std::string(1, *c);
        help += "\n";
    }
    return help;
}

}  // namespace lumora
