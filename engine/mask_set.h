#pragma once

// The blending masks of a resolution map as the foveate module uses them: one cropped mask per
// pyramid level except the coarsest, the map's centre inside each, and the rectangles outside which
// each mask is 0. PlaceMasks moves those rectangles to a fixation point on a source pyramid's level
// grid; CountBits measures the foveated representation they describe.

#include <cstdint>

#include "engine/foveate.h"

namespace lumora {

// Mask n belongs to pyramid level n. Masks are in full-resolution units (scale 0) and cropped, with
// a stride that is a multiple of 4; (centre_x[n], centre_y[n]) is where the map's centre lies in
// mask n, and regions[n] holds region_counts[n] rectangles in mask n's coordinates. The set owns
// everything it points to; an empty mask has no pixels and an empty region list no array. row_spans
// says where each mask row is 0 or 255, so that blending skips or copies there; a set made by hand
// may leave it null.
struct MaskSet {
    std::int32_t count;
    Image* masks;
    std::int32_t* centre_x;
    std::int32_t* centre_y;
    Rect** regions;
    std::int32_t* region_counts;
    MaskRowSpan** row_spans;  // row_spans[n]: one per row of mask n (MaskRowSpans), or null
};

// Builds `levels` masks from `map` (an 8-bit image at scale 0). Level n's regions are measured in
// blocks of (region_width << n) x (region_height << n) units, region_width x region_height pixels
// of that level; a block size of 0 or less gives no regions. A criterion outside 0 < c <= 1 is
// refused before any mask is built. On failure the set is left empty.
int CreateMaskSet(MaskSet* set, const Image* map, int levels, double criterion, int region_width,
                  int region_height, int mask_threshold);

// Frees everything the set owns and zeroes the record.
int DestroyMaskSet(MaskSet* set);

// Places every mask's regions around the fixation point (x, y) (any value; outside the frame all
// regions become empty) on levels 0 to count - 2 of the source pyramid: edges are rounded down to
// the level's pixel grid and clipped to the frame. The first call allocates the pyramid's region
// lists; later calls reuse them and allocate nothing.
int PlaceMasks(Pyramid* pyramid, const MaskSet* set, int x, int y);

// The size in bits of the foveated representation of the last placement: 8 per level pixel inside
// the placed regions plus 8 per pixel of the whole coarsest level.
int CountBits(const Pyramid* pyramid, std::int64_t* bits);

}  // namespace lumora
