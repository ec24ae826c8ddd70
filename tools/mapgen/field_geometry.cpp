/*
 * Turns pixel offsets from the map's centre into visual-field degrees, either at a fixed number of
 * degrees per pixel or as the true angle on a flat screen. Each factory fills one of two sets of
 * fields, and Eccentricity picks between them by whether cm_per_pixel_ is non-zero. Two free
 * functions derive pixels per degree and the resmap angle from the same geometry.
 */
#include "tools/mapgen/field_geometry.h"

#include <cmath>

namespace lumora {
namespace {

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

}  // namespace

FieldMapping FieldMapping::Linear(double degrees_per_pixel) {
    FieldMapping mapping;
    mapping.degrees_per_pixel_ = degrees_per_pixel;
    return mapping;
}

FieldMapping FieldMapping::Flat(const ViewingGeometry& geometry) {
    FieldMapping mapping;
    // For example, a screen 52 cm wide over 1920 px gives about 0.0271 cm per pixel.
    mapping.cm_per_pixel_ = geometry.screen_cm / geometry.screen_px;
    mapping.distance_cm_ = geometry.distance_cm;
    return mapping;
}

double FieldMapping::Eccentricity(double radius_px) const {
    if (cm_per_pixel_ == 0) return radius_px * degrees_per_pixel_;
    // For example, 100 px at 0.0271 cm per pixel seen from 60 cm: atan(0.0452) is about 2.59
    // degrees.
    return std::atan(radius_px * cm_per_pixel_ / distance_cm_) * kDegreesPerRadian;
}

FieldPoint FieldMapping::At(int64_t dx, int64_t dy) const {
    // Squared in int64 before the conversion to double.
    const double radius = std::sqrt(static_cast<double>(dx * dx + dy * dy));
    FieldPoint point;
    point.eccentricity = Eccentricity(radius);
    // The centre pixel has radius 0 and keeps x = y = 0, so there is no division by zero.
    if (radius > 0) {
        // Rows grow downward on the screen; the field's y grows upward.
        point.x = point.eccentricity * static_cast<double>(dx) / radius;
        point.y = -point.eccentricity * static_cast<double>(dy) / radius;
    }
    return point;
}

double PixelsPerDegree(const ViewingGeometry& geometry) {
    // The width of one degree centred on the line of sight: 2 x D x tan(0.5 degrees).
    const double span_cm = 2.0 * geometry.distance_cm * std::tan(0.5 / kDegreesPerRadian);
    return span_cm * geometry.screen_px / geometry.screen_cm;
}

double ResmapDegrees(const ViewingGeometry& geometry, int32_t map_width) {
    // The program reports distance = (map width x cm / video width / 2) / tan(degrees / 2).
    const double half_width_cm = 0.5 * map_width * geometry.screen_cm / geometry.screen_px;
    // Twice the half-angle under half the map's width.
    return 2.0 * std::atan(half_width_cm / geometry.distance_cm) * kDegreesPerRadian;
}

}  // namespace lumora
