#pragma once

#include <cstdint>

namespace lumora {

// The seven pixel layouts that bitmaps and screens share, one row each, numbered as both number
// them (BitmapFormat, and VexelPixelFormat, the display's pixel layout, keep these codes). Offsets
// are byte positions of red, green and blue inside one pixel (all 0 for the grey layout); masks are
// those of the pixel read as a little-endian integer (none for grey).
struct PixelLayout {
    std::int32_t code;
    int bits;
    int red;
    int green;
    int blue;
    std::uint32_t red_mask;
    std::uint32_t green_mask;
    std::uint32_t blue_mask;

    constexpr int bytes() const { return bits / 8; }
};

inline constexpr PixelLayout kPixelLayouts[] = {
    {0, 8, 0, 0, 0, 0, 0, 0},                                   // grey level or palette index
    {1, 24, 2, 1, 0, 0x00FF0000u, 0x0000FF00u, 0x000000FFu},  // B, G, R
    {2, 24, 0, 1, 2, 0x000000FFu, 0x0000FF00u, 0x00FF0000u},  // R, G, B
    {3, 32, 2, 1, 0, 0x00FF0000u, 0x0000FF00u, 0x000000FFu},  // B, G, R, spare
    {4, 32, 0, 1, 2, 0x000000FFu, 0x0000FF00u, 0x00FF0000u},  // R, G, B, spare
    {5, 32, 3, 2, 1, 0xFF000000u, 0x00FF0000u, 0x0000FF00u},  // spare, B, G, R
    {6, 32, 1, 2, 3, 0x0000FF00u, 0x00FF0000u, 0xFF000000u},  // spare, R, G, B
};

inline constexpr std::int32_t kPixelLayoutCount = sizeof(kPixelLayouts) / sizeof(kPixelLayouts[0]);

// The row of a code, null for any code outside the table.
constexpr const PixelLayout* FindPixelLayout(std::int32_t code) {
    return code >= 0 && code < kPixelLayoutCount ? &kPixelLayouts[code] : nullptr;
}

// The colour row of 24 or 32 bits whose masks are exactly these, null when none is.
constexpr const PixelLayout* FindPixelLayoutByMasks(int bits, std::uint32_t red, std::uint32_t green,
                                                    std::uint32_t blue) {
    for (const PixelLayout& layout : kPixelLayouts) {
        if (layout.bits == bits && layout.red_mask != 0 && layout.red_mask == red && layout.green_mask == green &&
            layout.blue_mask == blue) {
            return &layout;
        }
    }
    return nullptr;
}

// One layout enumeration into another that numbers the same rows (BitmapFormat, VexelPixelFormat);
// false, leaving `to` alone, for a code outside the table.
template <typename To, typename From>
constexpr bool ConvertPixelLayout(From from, To& to) {
    const PixelLayout* layout = FindPixelLayout(static_cast<std::int32_t>(from));
    if (layout == nullptr) return false;
    to = static_cast<To>(layout->code);
    return true;
}

}  // namespace lumora
