#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/mapgen/field_geometry.h"
#include "tools/mapgen/normal_fall_off.h"

namespace lumora {

struct MapKind;

// What the dB values of a perimetry field are: thresholds (sensitivity), or total deviation from
// the age-normal thresholds (0 normal, negative a loss).
enum class FieldValues { Sensitivity, Deviation };

// The deviation at which nothing of the field is left, unless --db-blind says otherwise.
constexpr double kDefaultDeviationBlind = -30;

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
    FieldValues values = FieldValues::Sensitivity;
    double db_blind = 0;   // becomes kDefaultDeviationBlind for deviations unless given
    double db_normal = 30;  // becomes 0 for deviations
    std::string preview_name;
    int levels = 5;
    bool explain = false;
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
