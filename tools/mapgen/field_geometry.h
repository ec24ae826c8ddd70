#pragma once

#include <cstdint>

namespace lumora {

// Where the viewer sees the screen: the eye on the perpendicular through the map's centre.
struct ViewingGeometry {
    double distance_cm = 0;
    double screen_cm = 0;     // the screen's visible width
    int32_t screen_px = 0;    // the same width in pixels (the program's video_width)
};

// One map pixel as a place in the visual field, in degrees: x to the right, y upward (the way a
// perimeter charts a field), and its eccentricity from the fixation point.
struct FieldPoint {
    double x = 0;
    double y = 0;
    double eccentricity = 0;
};

// Maps pixel offsets from the map's centre to the visual field, either by a fixed number of
// degrees per pixel or by the true angle on a flat screen, atan(r x cm per pixel / distance),
// which falls short of a linear spread further out.
class FieldMapping {
public:
    static FieldMapping Linear(double degrees_per_pixel);
    static FieldMapping Flat(const ViewingGeometry& geometry);

    double Eccentricity(double radius_px) const;
    FieldPoint At(int64_t dx, int64_t dy) const;

private:
    double degrees_per_pixel_ = 0;
    double cm_per_pixel_ = 0;  // non-zero: flat screen
    double distance_cm_ = 0;
};

// Screen pixels spanned by one degree of visual angle at the centre of the view (half a degree
// either side of the line of sight), as lumora reports it for the same geometry.
double PixelsPerDegree(const ViewingGeometry& geometry);

// The two parameter-file values that make the program's viewing-distance line show the geometry's
// distance for a map `map_width` pixels wide: the true screen width and the angle the map's width
// spans at that distance.
double ResmapDegrees(const ViewingGeometry& geometry, int32_t map_width);

}  // namespace lumora
