#pragma once

#include <cstdint>

#include "display/pixel_format.h"

namespace lumora {

// A block of pixels in one of the layouts 0 to 6: the back buffer of a screen, or an offscreen
// surface over memory its maker owns. Fill, stretch blit and text all work on this one shape, so
// every backend shares them.
struct DisplaySurface {
    int width = 0;
    int height = 0;
    int pitch = 0;  // bytes from one row to the next
    // VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
    VexelPixelFormat format = VexelPixelFormat::Other;
    std::uint8_t* pixels = nullptr;
};

// Bytes per row for a width at a bit depth, rows padded to a multiple of 4 bytes.
// Computed wide, so that an absurd width cannot overflow; callers check the result fits their use.
inline long long PaddedPitch(int bits_per_pixel, int width) {
    return (static_cast<long long>(bits_per_pixel / 8) * width + 3) & ~3LL;
}

// Every pixel set to a raw value of the surface's layout (its low 8, 24 or 32 bits, little-endian).
void FillSurface(DisplaySurface& surface, std::uint32_t raw_value);

// The whole source stretched (nearest pixel) into the rectangle at (x, y) of width x height of the
// destination; what falls outside the destination is cut off. Both surfaces must share a layout.
void StretchBlit(const DisplaySurface& source, DisplaySurface& destination, int x, int y, int width,
                 int height);

// Where the colour bytes of a layout sit inside one pixel; grey layouts have one byte.
struct ColourBytes {
    int bytes;  // 1, 3 or 4
    int red;
    int green;
    int blue;
};
ColourBytes ColourBytesOf(VexelPixelFormat format);

}  // namespace lumora
