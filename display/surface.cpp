/*
 * Provides the pixel operations every backend shares on a DisplaySurface: filling with one raw
 * value, nearest-pixel stretching with clipping, and finding where the colour bytes sit in a
 * layout. The public functions check sizes, then pick a template specialised for 1, 3 or 4 bytes
 * per pixel from the layout, so the inner loops copy a fixed byte count. Surfaces whose layout has
 * any other width are left untouched. Rows are addressed through pitch, and only each row's pixel
 * bytes are written, never the padding after them.
 */
#include "display/surface.h"

#include <algorithm>
#include <cstring>

namespace lumora {

namespace {

template <int kBytes>
void FillRows(DisplaySurface& surface, std::uint32_t raw_value) {
    // Splits the value into little-endian bytes. Only kBytes of them are copied, so a 3-byte
    // layout uses the low 24 bits and a 1-byte layout the lowest 8.
    std::uint8_t value[4] = {static_cast<std::uint8_t>(raw_value), static_cast<std::uint8_t>(raw_value >> 8),
                             static_cast<std::uint8_t>(raw_value >> 16), static_cast<std::uint8_t>(raw_value >> 24)};
    std::uint8_t* first = surface.pixels;
    // Only the first row is built pixel by pixel; every later row copies it, which works for any
    // pitch because only row_bytes are copied.
    for (int x = 0; x < surface.width; ++x) std::memcpy(first + x * kBytes, value, kBytes);
    const std::size_t row_bytes = static_cast<std::size_t>(surface.width) * kBytes;
    for (int y = 1; y < surface.height; ++y) {
        std::memcpy(surface.pixels + static_cast<std::ptrdiff_t>(y) * surface.pitch, first, row_bytes);
    }
}

// Nearest-pixel stretch of the source into the clipped part [clip_x1, clip_x2) x [clip_y1, clip_y2)
// of the rectangle at (x, y) of width x height. Each destination pixel takes the source pixel under
// its centre; a destination row that samples the same source row as the one above is a copy of it.
template <int kBytes>
void StretchRows(const DisplaySurface& source, DisplaySurface& destination, int x, int y, int width, int height,
                 int clip_x1, int clip_y1, int clip_x2, int clip_y2) {
    const std::size_t row_bytes = static_cast<std::size_t>(clip_x2 - clip_x1) * kBytes;
    // 32.32 fixed point source column of the first clipped destination column, and its step.
    const std::uint64_t step = (static_cast<std::uint64_t>(source.width) << 32) / static_cast<std::uint64_t>(width);
    const std::uint64_t numerator =
        (2 * static_cast<std::uint64_t>(static_cast<std::int64_t>(clip_x1) - x) + 1) * static_cast<std::uint64_t>(source.width);
    const std::uint64_t denominator = 2 * static_cast<std::uint64_t>(width);
    // The start is (2*(clip_x1-x)+1)*source.width/(2*width), the source column under the first
    // clipped column's centre. The quotient and remainder are shifted separately, and the
    // remainder is below 2*width, so the shift stays within 64 bits. With source 4, width 8 and no
    // clipping, the start is (4<<32)/16 = 0.25, so the columns sample 0,0,1,1,2,2,3,3.
    const std::uint64_t start =
        ((numerator / denominator) << 32) + ((numerator % denominator) << 32) / denominator;
    int previous_source_row = -1;
    for (int row = clip_y1; row < clip_y2; ++row) {
        // Rows follow the same centre rule exactly in 64-bit integers, clamped to the last source
        // row.
        const int source_row = static_cast<int>(
            std::min<std::int64_t>(((2 * (static_cast<std::int64_t>(row) - y) + 1) * source.height) / (2 * height),
                                   source.height - 1));
        std::uint8_t* out = destination.pixels + static_cast<std::ptrdiff_t>(row) * destination.pitch + clip_x1 * kBytes;
        // A row that samples the same source row as the one just written copies that row from one
        // pitch above. previous_source_row starts at -1, so the first clipped row is always
        // sampled.
        if (source_row == previous_source_row) {
            std::memcpy(out, out - destination.pitch, row_bytes);
            continue;
        }
        previous_source_row = source_row;
        const std::uint8_t* in = source.pixels + static_cast<std::ptrdiff_t>(source_row) * source.pitch;
        // Equal widths need no resampling: the clipped span is copied straight from column offset
        // clip_x1 - x.
        if (width == source.width) {
            std::memcpy(out, in + (clip_x1 - x) * kBytes, row_bytes);
            continue;
        }
        std::uint64_t position = start;
        const std::uint64_t last = static_cast<std::uint64_t>(source.width - 1);
        for (int column = clip_x1; column < clip_x2; ++column, out += kBytes, position += step) {
            // The clamp keeps the accumulated position from stepping past the last source column.
            const std::uint64_t source_column = std::min(position >> 32, last);
            std::memcpy(out, in + source_column * kBytes, kBytes);
        }
    }
}

}  // namespace

void FillSurface(DisplaySurface& surface, std::uint32_t raw_value) {
    // A null or empty surface is left alone.
    if (surface.pixels == nullptr || surface.width <= 0 || surface.height <= 0) return;
    switch (PixelFormatBytes(surface.format)) {
        case 1:
            FillRows<1>(surface, raw_value);
            break;
        case 3:
            FillRows<3>(surface, raw_value);
            break;
        case 4:
            FillRows<4>(surface, raw_value);
            break;
        default:
            break;
    }
}

void StretchBlit(const DisplaySurface& source, DisplaySurface& destination, int x, int y, int width, int height) {
    // An empty source or rectangle draws nothing.
    if (source.width <= 0 || source.height <= 0 || width <= 0 || height <= 0) return;
    // The edges are computed in 64 bits so x + width cannot overflow int. For example, x -10 with
    // width 50 on a 30-wide destination clips to columns [0, 30).
    const std::int64_t right = static_cast<std::int64_t>(x) + width;
    const std::int64_t bottom = static_cast<std::int64_t>(y) + height;
    const int clip_x1 = std::max(x, 0);
    const int clip_y1 = std::max(y, 0);
    const int clip_x2 = static_cast<int>(std::min<std::int64_t>(right, destination.width));
    const int clip_y2 = static_cast<int>(std::min<std::int64_t>(bottom, destination.height));
    if (clip_x1 >= clip_x2 || clip_y1 >= clip_y2) return;
    // The byte width comes from the destination's layout alone, and the source is read with the
    // same width.
    switch (PixelFormatBytes(destination.format)) {
        case 1:
            StretchRows<1>(source, destination, x, y, width, height, clip_x1, clip_y1, clip_x2, clip_y2);
            break;
        case 3:
            StretchRows<3>(source, destination, x, y, width, height, clip_x1, clip_y1, clip_x2, clip_y2);
            break;
        case 4:
            StretchRows<4>(source, destination, x, y, width, height, clip_x1, clip_y1, clip_x2, clip_y2);
            break;
        default:
            break;
    }
}

// VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
ColourBytes ColourBytesOf(VexelPixelFormat format) {
    const PixelLayout* layout = FindPixelLayout(static_cast<std::int32_t>(format));
    // An unknown layout is reported as one byte with every colour at offset 0.
    if (layout == nullptr) return {1, 0, 0, 0};
    return {layout->bytes(), layout->red, layout->green, layout->blue};
}

}  // namespace lumora
