#include "tools/mapgen/map_preview.h"

#include <cmath>
#include <string>

#include "base/failure.h"
#include "platform/temporary_file.h"
#include "tools/mapgen/convex_hull.h"
#include "tools/mapgen/map_kinds.h"
#include "tools/mapgen/perimetry_field.h"
#include "tools/mapgen/preview_digits.h"
#include "tools/mapgen/preview_png.h"

namespace lumora {
namespace {

// Hatch lines run diagonally, one pixel wide, this many pixels apart along a row.
constexpr int64_t kHatchSpacing = 6;

// The tested points' convex hull in field degrees; empty (nothing hatched) for other kinds.
std::vector<PlanePoint> TestedArea(const MapOptions& options) {
    if (options.kind == nullptr || std::string(options.kind->name) != "perimetry") return {};
    std::vector<PlanePoint> points;
    for (const PerimetryField::Point& point : PerimetryField::LoadPoints(options.field_name)) {
        points.push_back({point.x, point.y});
    }
    return ConvexHull(points);
}

bool Inside(const std::vector<PlanePoint>& hull, const FieldMapping& mapping, int64_t dx, int64_t dy) {
    const FieldPoint point = mapping.At(dx, dy);
    return InsideConvexHull(hull, point.x, point.y);
}

}  // namespace

void WriteMapPreview(const MapOptions& options, const FieldMapping& mapping, const std::vector<uint8_t>& pixels,
                     int64_t stride) {
    const int32_t w = options.width;
    const int32_t h = options.height;
    const double reach = mapping.Eccentricity(std::hypot(w / 2.0, h / 2.0));
    const double step = reach > 30 ? 10 : 5;
    const std::vector<PlanePoint> tested = TestedArea(options);
    const bool hatched = !tested.empty();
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
            } else if (hatched && (x + y) % kHatchSpacing == 0 && !Inside(tested, mapping, x - w / 2, y - h / 2)) {
                picture.Set(static_cast<int32_t>(x), static_cast<int32_t>(y), 0, 0, 255);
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
    // The rings' degrees, right of each ring's crossing of the middle row, below it; a label that
    // would run off the picture or into the one before is left out.
    int32_t free_from = 0;
    for (int64_t x = w / 2; x + 1 < w; ++x) {
        const int64_t outer = ring(x + 1, h / 2);
        if (ring(x, h / 2) == outer) continue;
        const std::string text = std::to_string(static_cast<long long>(outer * static_cast<int64_t>(step)));
        const auto left = static_cast<int32_t>(x + 2);
        const int32_t top = h / 2 + 2;
        if (left < free_from || left + LabelWidth(text) > w || top + kLabelHeight > h) continue;
        DrawLabel(picture, left, top, text);
        free_from = left + LabelWidth(text) + 1;
    }
    TemporaryFile temporary;
    if (!temporary.Create(options.preview_name)) throw Failure(temporary.error());
    picture.Write(temporary.name());
    if (!temporary.Commit()) throw Failure(temporary.error());
}

}  // namespace lumora
