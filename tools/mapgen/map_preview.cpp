#include "tools/mapgen/map_preview.h"

#include <cmath>

#include "base/failure.h"
#include "platform/temporary_file.h"
#include "tools/mapgen/preview_png.h"

namespace lumora {

void WriteMapPreview(const MapOptions& options, const FieldMapping& mapping, const std::vector<uint8_t>& pixels,
                     int64_t stride) {
    const int32_t w = options.width;
    const int32_t h = options.height;
    const double reach = mapping.Eccentricity(std::hypot(w / 2.0, h / 2.0));
    const double step = reach > 30 ? 10 : 5;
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
    TemporaryFile temporary;
    if (!temporary.Create(options.preview_name)) throw Failure(temporary.error());
    picture.Write(temporary.name());
    if (!temporary.Commit()) throw Failure(temporary.error());
}

}  // namespace lumora
