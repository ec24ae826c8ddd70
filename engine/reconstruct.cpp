#include "engine/reconstruct.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/filter.h"
#include "engine/foveate_error.h"

namespace lumora {
namespace {

int Fail(const char* text) {
    SetFoveateError(text);
    return 0;
}

bool SameDimensions(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.stride == b.stride && a.scale == b.scale;
}

}  // namespace

int Reconstruct(const Pyramid* source, const MaskSet* set, Pyramid* output) {
    if (source == nullptr || set == nullptr || output == nullptr || source->level == nullptr ||
        output->level == nullptr) {
        return Fail("Invalid parameters");
    }
    const int count = source->count;
    if (count < 1 || output->count != count || !SameDimensions(source->level[0], output->level[0]) ||
        !SameDimensions(source->level[count - 1], output->level[count - 1])) {
        return Fail("Pyramid dimensions must be equal");
    }
    if (count - 1 > set->count) return Fail("Invalid parameters");
    for (int n = 0; n + 1 < count; ++n) {
        // Blending needs the regions of a placement made with this very set.
        if (source->regions[n] == nullptr || source->region_counts[n] != set->region_counts[n]) {
            return Fail("Invalid parameters");
        }
    }

    const Image& coarsest = source->level[count - 1];
    const int coarsest_scale = coarsest.scale;
    const std::size_t rows = coarsest.height >> coarsest_scale > 0
                                 ? static_cast<std::size_t>(coarsest.height >> coarsest_scale)
                                 : 0;
    const std::size_t row_bytes = coarsest.stride >> coarsest_scale > 0
                                      ? static_cast<std::size_t>(coarsest.stride >> coarsest_scale)
                                      : 0;
    if (rows * row_bytes > 0) {
        std::memcpy(output->level[count - 1].pixels, coarsest.pixels, rows * row_bytes);
    }
    output->x = source->x;
    output->y = source->y;

    for (int i = count - 1; i >= 1; --i) {
        const int n = i - 1;
        // Only a region that overlaps the frame reaches Blend, and then the origin lies within
        // reach of the frame; the wide arithmetic guards the far-away fixations that never get
        // there.
        const auto origin_x = static_cast<int>(static_cast<std::int64_t>(output->x) - set->centre_x[n]);
        const auto origin_y = static_cast<int>(static_cast<std::int64_t>(output->y) - set->centre_y[n]);
        [[maybe_unused]] const Image& d = output->level[n];
        [[maybe_unused]] const Image& s = output->level[i];
        assert(d.scale == s.scale - 1);
        if (!Expand(&output->level[i], &output->level[n])) {
            return Fail("Could not expand the image");
        }
        const Image mask = [&] {
            Image m = set->masks[n];
            m.scale = 0;
            return m;
        }();
        for (int j = 0; j < set->region_counts[n]; ++j) {
            const Rect& rect = source->regions[n][j];
            // Placed regions lie within the frame, so the product stays well inside int.
            assert((rect.x2 - rect.x1) * (rect.y2 - rect.y1) >= 0);
            if (rect.x2 == rect.x1 || rect.y2 == rect.y1) continue;
            if (!Blend(&source->level[n], &output->level[n], &mask, &rect, origin_x, origin_y)) {
                return Fail("Could not blend the image");
            }
        }
    }
    return 1;
}

}  // namespace lumora
