#pragma once

// The plain records the engine's C-style modules share: an image plane, a rectangle, and what one
// row of a blending mask holds. The filter works on them, the pyramids and masks are made of them,
// and none of those modules needs another's header for them.
//
// Every position and size is in full-resolution units (pixels of the movie's luma frame). A level
// with scale s stores one sample per 2^s x 2^s block of units; units become level pixels by an
// arithmetic right shift by s.

#include <cstdint>

namespace lumora {

// One plane of one pyramid level. width, height and stride describe the whole image at scale 0; the
// level's own array is (width >> scale) x (height >> scale) samples, (stride >> scale) bytes a row.
struct Image {
    std::int32_t width;
    std::int32_t height;
    std::int32_t stride;
    std::int32_t scale;
    std::uint8_t* pixels;
};

// x1, y1 inclusive, x2, y2 exclusive, in full-resolution units.
struct Rect {
    std::int32_t x1;
    std::int32_t y1;
    std::int32_t x2;
    std::int32_t y2;
};

// What one row of a blending mask holds, in mask columns: 0 left of nonzero_begin and from
// nonzero_end on, 255 from full_begin to full_end - 1, anything between (nonzero_begin <= full_begin
// <= full_end <= nonzero_end). A row of zeros has all four 0. Blending needs neither the mask nor the
// level's arithmetic where the mask is 0 (the destination stays) or 255 (the source is copied).
struct MaskRowSpan {
    std::int32_t nonzero_begin;
    std::int32_t full_begin;
    std::int32_t full_end;
    std::int32_t nonzero_end;
};

}  // namespace lumora
