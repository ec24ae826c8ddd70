#include "tools/mapgen/convex_hull.h"

#include <algorithm>

namespace lumora {
namespace {

// Twice the signed area of the triangle o, a, b: positive when b lies left of the line o to a.
double Turn(const PlanePoint& o, const PlanePoint& a, const PlanePoint& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

}  // namespace

std::vector<PlanePoint> ConvexHull(std::vector<PlanePoint> points) {
    std::sort(points.begin(), points.end(),
              [](const PlanePoint& a, const PlanePoint& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    if (points.size() < 3) return points;
    // The lower chain from left to right, then the upper one back, each keeping left turns only.
    std::vector<PlanePoint> hull(2 * points.size());
    std::size_t size = 0;
    for (const PlanePoint& point : points) {
        while (size >= 2 && Turn(hull[size - 2], hull[size - 1], point) <= 0) --size;
        hull[size++] = point;
    }
    const std::size_t lower = size + 1;
    for (std::size_t i = points.size() - 1; i-- > 0;) {
        while (size >= lower && Turn(hull[size - 2], hull[size - 1], points[i]) <= 0) --size;
        hull[size++] = points[i];
    }
    hull.resize(size - 1);  // the last point is the first again
    return hull;
}

bool InsideConvexHull(const std::vector<PlanePoint>& hull, double x, double y) {
    if (hull.size() < 3) return false;
    const PlanePoint point{x, y};
    for (std::size_t i = 0; i < hull.size(); ++i) {
        if (Turn(hull[i], hull[(i + 1) % hull.size()], point) < 0) return false;
    }
    return true;
}

}  // namespace lumora
