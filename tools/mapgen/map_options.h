#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mapgen/field_geometry.h"
#include "tools/mapgen/normal_fall_off.h"

namespace lumora {

struct MapKind;

// What mapgen was asked to draw.
struct MapOptions {
    std::string out_name;
    int32_t width = 0;
    int32_t height = 0;
    int32_t movie_width = 0;
    int32_t movie_height = 0;
    const MapKind* kind = nullptr;
    double degrees = 0;
    ViewingGeometry geometry;
    int32_t screen_height = 0;
    double radius = 0;
    double inner = 0;
    double outer = 0;
    std::string side;
    std::string quadrant;
    double e2 = kNormalHalfEccentricity;
    std::string field_name;
    double db_blind = 0;
    double db_normal = 30;
    std::string preview_name;
    bool help = false;

    bool has_geometry() const { return geometry.distance_cm > 0; }
};

// Reads the arguments after the program's name and checks that they describe one map (the kind's own
// options included). Throws lumora::Failure with what is wrong (OptionError for the option grammar's
// mistakes).
MapOptions ReadMapOptions(const std::vector<std::string>& arguments);

// The options' lines of mapgen --help, from the declarations ReadMapOptions reads.
std::string MapOptionsHelp();

}  // namespace lumora
