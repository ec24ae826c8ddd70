/*
 * Translates between a pixel layout's code and its description as a bit count plus red, green and
 * blue masks, both ways through one table of the 24 and 32-bit layouts; 8 bits are handled apart
 * as the greyscale code, whose description carries no masks.
 */
#include "display/pixel_format.h"

namespace lumora {

namespace {

// One layout: its code, its bit count and the mask of each colour.
struct MaskRow {
    VexelPixelFormat code;
    int bits;
    std::uint32_t red;
    std::uint32_t green;
    std::uint32_t blue;
};

constexpr MaskRow kMaskRows[] = {
    {VexelPixelFormat::Bgr24, 24, 0x00FF0000u, 0x0000FF00u, 0x000000FFu},
    {VexelPixelFormat::Rgb24, 24, 0x000000FFu, 0x0000FF00u, 0x00FF0000u},
    {VexelPixelFormat::Bgrx32, 32, 0x00FF0000u, 0x0000FF00u, 0x000000FFu},
    {VexelPixelFormat::Rgbx32, 32, 0x000000FFu, 0x0000FF00u, 0x00FF0000u},
    {VexelPixelFormat::Xbgr32, 32, 0xFF000000u, 0x00FF0000u, 0x0000FF00u},
    {VexelPixelFormat::Xrgb32, 32, 0x0000FF00u, 0x00FF0000u, 0xFF000000u},
};

}  // namespace

VexelPixelFormat ClassifyPixelFormat(const SurfacePixelFormat& format) {
    // A layout holding no colour values is Other whatever its bits, for example rgb false at 32
    // bits.
    if (!format.rgb) return VexelPixelFormat::Other;
    if (format.bit_count == 8) return VexelPixelFormat::Grey8;
    // A match needs the bit count and all three masks equal, so 16 bits, or 32 bits with masks the
    // table lacks, fall through to Other.
    for (const MaskRow& row : kMaskRows) {
        if (row.bits == format.bit_count && row.red == format.red_mask &&
            row.green == format.green_mask && row.blue == format.blue_mask) {
            return row.code;
        }
    }
    return VexelPixelFormat::Other;
}

int PixelFormatBits(VexelPixelFormat format) {
    switch (format) {
        case VexelPixelFormat::Grey8:
            return 8;
        case VexelPixelFormat::Bgr24:
        case VexelPixelFormat::Rgb24:
            return 24;
        case VexelPixelFormat::Bgrx32:
        case VexelPixelFormat::Rgbx32:
        case VexelPixelFormat::Xbgr32:
        case VexelPixelFormat::Xrgb32:
            return 32;
        // Other, and any value outside the enum, has no bit count.
        default:
            return 0;
    }
}

SurfacePixelFormat DescribePixelFormat(VexelPixelFormat format) {
    SurfacePixelFormat description;
    description.rgb = true;
    if (format == VexelPixelFormat::Grey8) {
        description.bit_count = 8;
        return description;
    }
    // A code without a row, such as Other, keeps bit count and masks 0 while rgb stays true, so
    // classifying the result gives Other again.
    for (const MaskRow& row : kMaskRows) {
        if (row.code == format) {
            description.bit_count = row.bits;
            description.red_mask = row.red;
            description.green_mask = row.green;
            description.blue_mask = row.blue;
        }
    }
    return description;
}

}  // namespace lumora
