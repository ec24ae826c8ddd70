#pragma once

#include <cstdint>

#include "files/pixel_layout.h"

namespace lumora {

// The display's pixel layout (the "Vexel pixel format" of the mode record and of its messages): the
// layout of one pixel of a surface. Codes 0 to 6 are numbered like the bitmap formats, so a frame in
// one of them can be saved as a bitmap code for code; 7 is any other layout.
enum class VexelPixelFormat : std::int32_t {
    Grey8 = 0,   // one index into a greyscale palette
    Bgr24 = 1,   // bytes B, G, R
    Rgb24 = 2,   // bytes R, G, B
    Bgrx32 = 3,  // bytes B, G, R, spare
    Rgbx32 = 4,  // bytes R, G, B, spare
    Xbgr32 = 5,  // bytes spare, B, G, R
    Xrgb32 = 6,  // bytes spare, R, G, B
    Other = 7,
};

// A surface's pixel layout as a screen or a driver describes it: whether the pixel holds colour
// values at all (as opposed to, say, a bare palette index or YUV), its bit count, and the red,
// green and blue masks of the pixel read as a little-endian integer.
struct SurfacePixelFormat {
    bool rgb = false;
    int bit_count = 0;
    std::uint32_t red_mask = 0;
    std::uint32_t green_mask = 0;
    std::uint32_t blue_mask = 0;
};

// Code 0 to 7 for a described layout: not RGB gives 7; 8 bits give 0 whatever the masks; 24 and
// 32 bits give the code whose masks match exactly, else 7; any other bit count gives 7.
constexpr VexelPixelFormat ClassifyPixelFormat(const SurfacePixelFormat& format) {
    if (!format.rgb) return VexelPixelFormat::Other;
    if (format.bit_count == 8) return VexelPixelFormat::Grey8;
    const PixelLayout* layout =
        FindPixelLayoutByMasks(format.bit_count, format.red_mask, format.green_mask, format.blue_mask);
    return layout != nullptr ? static_cast<VexelPixelFormat>(layout->code) : VexelPixelFormat::Other;
}

// 8 for code 0, 24 for 1 and 2, 32 for 3 to 6, 0 for anything else.
constexpr int PixelFormatBits(VexelPixelFormat format) {
    const PixelLayout* layout = FindPixelLayout(static_cast<std::int32_t>(format));
    return layout != nullptr ? layout->bits : 0;
}

// The description of a code 0 to 6 (the inverse of ClassifyPixelFormat); bit count and masks 0
// for any other code.
constexpr SurfacePixelFormat DescribePixelFormat(VexelPixelFormat format) {
    SurfacePixelFormat description;
    description.rgb = true;
    if (const PixelLayout* layout = FindPixelLayout(static_cast<std::int32_t>(format))) {
        description.bit_count = layout->bits;
        description.red_mask = layout->red_mask;
        description.green_mask = layout->green_mask;
        description.blue_mask = layout->blue_mask;
    }
    return description;
}

// Bytes per pixel of a code 0 to 6, 0 for any other.
inline int PixelFormatBytes(VexelPixelFormat format) { return PixelFormatBits(format) / 8; }

// The screen mode record: what was asked for, and after a successful switch what the screen
// actually runs at. refresh_rate 0 asks for (and reports) the default rate.
struct DisplayMode {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t pitch = 0;
    std::int32_t bits_per_pixel = 0;
    VexelPixelFormat pixel_format = VexelPixelFormat::Grey8;
    std::int32_t refresh_rate = 0;
};

}  // namespace lumora
