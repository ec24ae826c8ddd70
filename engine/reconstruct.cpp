#include "engine/reconstruct.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/filter.h"
#include "engine/foveate_error.h"

namespace lumora {
namespace {

int Fail(const char* text) { return FoveateError().Fail(text); }

// A failure that a failed filter operation caused; `reason` is the filter's text.
int Fail(const char* text, const char* reason) { return FoveateError().Fail(text, reason); }

bool SameDimensions(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.stride == b.stride && a.scale == b.scale;
}

// The checks every step of a reconstruction makes first.
int CheckPyramids(const Pyramid* source, const MaskSet* set, const Pyramid* output) {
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
    return 1;
}

}  // namespace

int Reconstruct(const Pyramid* source, const MaskSet* set, Pyramid* output) {
    return ReconstructDownTo(source, set, output, 0);
}

int ReconstructDownTo(const Pyramid* source, const MaskSet* set, Pyramid* output, int lowest_level) {
    if (lowest_level < 0) return Fail("Invalid parameters");
    if (!ReconstructCoarsest(source, set, output)) return 0;
    for (int n = source->count - 2; n >= lowest_level; --n) {
        const Image& level = output->level[n];
        if (!ReconstructRows(source, set, output, n, 0, std::max(0, level.height >> level.scale), nullptr)) return 0;
    }
    return 1;
}

int ReconstructCoarsest(const Pyramid* source, const MaskSet* set, Pyramid* output) {
    if (!CheckPyramids(source, set, output)) return 0;
    const int count = source->count;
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
    return 1;
}

int ReconstructRows(const Pyramid* source, const MaskSet* set, Pyramid* output, int level, int first_row,
                    int end_row, std::uint8_t* scratch) {
    if (!CheckPyramids(source, set, output)) return 0;
    const int n = level;
    if (n < 0 || n > source->count - 2) return Fail("Invalid parameters");
    const Image& d = output->level[n];
    const int scale = d.scale;
    if (first_row < 0 || first_row > end_row || end_row > std::max(0, d.height >> scale)) {
        return Fail("Invalid parameters");
    }
    // The origin comes from the source's placement, which ReconstructCoarsest also gave the output.
    // Only a region that overlaps the frame reaches Blend, and then the origin lies within reach of
    // the frame; the wide arithmetic guards the far-away fixations that never get there.
    const auto origin_x = static_cast<int>(static_cast<std::int64_t>(source->x) - set->centre_x[n]);
    const auto origin_y = static_cast<int>(static_cast<std::int64_t>(source->y) - set->centre_y[n]);
    [[maybe_unused]] const Image& s = output->level[n + 1];
    assert(d.scale == s.scale - 1);
    if (!ExpandRows(&output->level[n + 1], &output->level[n], first_row, end_row, scratch)) {
        return Fail("Could not expand the image", GetFilterError());
    }
    const Image mask = [&] {
        Image m = set->masks[n];
        m.scale = 0;
        return m;
    }();
    const MaskRowSpan* const spans = set->row_spans != nullptr ? set->row_spans[n] : nullptr;
    // The band's rows in full-resolution units; placed regions are aligned to the level's grid, so
    // cutting them there leaves whole level rows.
    const std::int32_t band_y1 = first_row << scale;
    const std::int32_t band_y2 = end_row << scale;
    for (int j = 0; j < set->region_counts[n]; ++j) {
        const Rect& rect = source->regions[n][j];
        // Placed regions lie within the frame, so the product stays well inside int.
        assert((rect.x2 - rect.x1) * (rect.y2 - rect.y1) >= 0);
        if (rect.x2 == rect.x1 || rect.y2 == rect.y1) continue;
        const Rect band_part{rect.x1, std::max(rect.y1, band_y1), rect.x2, std::min(rect.y2, band_y2)};
        if (band_part.y1 >= band_part.y2) continue;
        if (!Blend(&source->level[n], &output->level[n], &mask, &band_part, origin_x, origin_y, spans)) {
            return Fail("Could not blend the image", GetFilterError());
        }
    }
    return 1;
}

}  // namespace lumora
