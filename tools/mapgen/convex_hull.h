#pragma once

#include <vector>

namespace lumora {

struct PlanePoint {
    double x = 0;
    double y = 0;
};

// The corners of the smallest convex polygon holding every point, counter-clockwise, without
// points that lie on its edges; fewer than three corners when the points do not span an area.
std::vector<PlanePoint> ConvexHull(std::vector<PlanePoint> points);

// Whether (x, y) lies inside the hull or on its edge; never for a hull of fewer than three corners.
bool InsideConvexHull(const std::vector<PlanePoint>& hull, double x, double y);

}  // namespace lumora
