#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tools/mapgen/field_geometry.h"
#include "tools/mapgen/map_options.h"

namespace lumora {

// The value of each map pixel, from its offset to the map's centre.
using MapValue = std::function<uint8_t(int64_t dx, int64_t dy)>;

// One loss of the visual field mapgen draws: its --kind name, its line in --help, whether it needs
// eccentricities (--degrees or the viewing geometry), the check of the options it needs, and the
// maker of its pixel values.
struct MapKind {
    const char* name;
    const char* help;
    bool needs_eccentricity;
    void (*check)(const MapOptions& options);  // throws lumora::Failure naming what is missing
    MapValue (*make)(const MapOptions& options, const FieldMapping& mapping);
};

// The kind named `name`, or null.
const MapKind* FindMapKind(const std::string& name);

// "normal, tunnel, ... or full", for the messages.
std::string MapKindNames();

// One line per kind, "      name   help", for --kind's help.
std::string MapKindsHelp();

}  // namespace lumora
