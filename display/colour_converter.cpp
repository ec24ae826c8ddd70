#include "display/colour_converter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/failure.h"

namespace lumora {

namespace {

// Chroma of a grey frame, and of any pixel of a frame too small to have chroma planes.
constexpr int kGreyChroma = 127;

inline std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value)); }

// BT.601 in fixed point with 8 fractional bits; >> on a negative value rounds toward minus infinity.
inline int RedTerm(int v) { return ((v - 128) * 357) >> 8; }
inline int GreenTerm(int u, int v) { return (34432 - 87 * u - 182 * v) >> 8; }
inline int BlueTerm(int u) { return ((u - 128) * 452) >> 8; }

// Four-byte pixels are packed as little-endian words: byte 0 in the low bits.
static_assert(std::endian::native == std::endian::little, "pixel packing assumes a little-endian machine");

template <int kBytes>
inline void StorePixel(std::uint8_t* out, int luma, int red, int green, int blue) {
    if constexpr (kBytes == 4) {
        std::uint32_t pixel;
        std::memcpy(&pixel, out, 4);
        pixel = (pixel & 0xFF000000u) | Clamp(luma + red) | (static_cast<std::uint32_t>(Clamp(luma + green)) << 8) |
                (static_cast<std::uint32_t>(Clamp(luma + blue)) << 16);
        std::memcpy(out, &pixel, 4);
    } else {
        out[0] = Clamp(luma + red);
        out[1] = Clamp(luma + green);
        out[2] = Clamp(luma + blue);
    }
}

// Two passes over short stretches of the row: the colour values into three small planes, then
// packed into the pixels (a fourth byte kept as it was). Both passes vectorise, where packing
// straight from the chroma pairs does not for three-byte pixels.
template <int kBytes>
void ColourRowInStretches(std::uint8_t* __restrict out, const std::uint8_t* __restrict y,
                          const std::uint8_t* __restrict u, const std::uint8_t* __restrict v, int width) {
    constexpr int kStretch = 64;  // pixels
    alignas(16) std::uint8_t reds[kStretch];
    alignas(16) std::uint8_t greens[kStretch];
    alignas(16) std::uint8_t blues[kStretch];
    const int pairs = width / 2;
    for (int first = 0; first < pairs; first += kStretch / 2) {
        const int count = std::min(kStretch / 2, pairs - first);
        const std::uint8_t* luma = y + 2 * first;
        for (int k = 0; k < count; ++k) {
            const int red = RedTerm(v[first + k]);
            const int green = GreenTerm(u[first + k], v[first + k]);
            const int blue = BlueTerm(u[first + k]);
            reds[2 * k] = Clamp(luma[2 * k] + red);
            reds[2 * k + 1] = Clamp(luma[2 * k + 1] + red);
            greens[2 * k] = Clamp(luma[2 * k] + green);
            greens[2 * k + 1] = Clamp(luma[2 * k + 1] + green);
            blues[2 * k] = Clamp(luma[2 * k] + blue);
            blues[2 * k + 1] = Clamp(luma[2 * k + 1] + blue);
        }
        std::uint8_t* pixels = out + 2 * first * kBytes;
        for (int j = 0; j < 2 * count; ++j) {
            if constexpr (kBytes == 4) {
                std::uint32_t pixel;
                std::memcpy(&pixel, pixels + 4 * j, 4);
                pixel = (pixel & 0xFF000000u) | reds[j] | (static_cast<std::uint32_t>(greens[j]) << 8) |
                        (static_cast<std::uint32_t>(blues[j]) << 16);
                std::memcpy(pixels + 4 * j, &pixel, 4);
            } else {
                pixels[3 * j] = reds[j];
                pixels[3 * j + 1] = greens[j];
                pixels[3 * j + 2] = blues[j];
            }
        }
    }
    if (width % 2 != 0) {
        const int last = width - 1;
        const int u_last = pairs > 0 ? u[pairs - 1] : kGreyChroma;
        const int v_last = pairs > 0 ? v[pairs - 1] : kGreyChroma;
        StorePixel<kBytes>(out + last * kBytes, y[last], RedTerm(v_last), GreenTerm(u_last, v_last), BlueTerm(u_last));
    }
}

// One row at constant chroma: red and blue are y - 2, green y + 1.
template <int kBytes>
void GreyRow(std::uint8_t* __restrict out, const std::uint8_t* __restrict y, int width) {
    const int red = RedTerm(kGreyChroma);
    const int green = GreenTerm(kGreyChroma, kGreyChroma);
    const int blue = BlueTerm(kGreyChroma);
    for (int j = 0; j < width; ++j) StorePixel<kBytes>(out + j * kBytes, y[j], red, green, blue);
}

template <int kBytes>
void ConvertFrame(std::uint8_t* destination, int width, int height, int destination_pitch, const std::uint8_t* y,
                  const std::uint8_t* u, const std::uint8_t* v, bool grey) {
    const int chroma_width = width / 2;
    const int chroma_height = height / 2;
    for (int i = 0; i < height; ++i) {
        std::uint8_t* out = destination + static_cast<std::ptrdiff_t>(i) * destination_pitch;
        const std::uint8_t* luma = y + static_cast<std::ptrdiff_t>(i) * width;
        if (grey || chroma_height == 0) {
            GreyRow<kBytes>(out, luma, width);
            continue;
        }
        const std::ptrdiff_t chroma_row = static_cast<std::ptrdiff_t>(std::min(i / 2, chroma_height - 1)) * chroma_width;
        ColourRowInStretches<kBytes>(out, luma, u + chroma_row, v + chroma_row, width);
    }
}

}  // namespace

void ColourConverter(std::uint8_t* destination, int width, int height, int destination_pitch, const std::uint8_t* y,
                     const std::uint8_t* u, const std::uint8_t* v, int bytes_per_pixel, std::uint8_t grey) {
    if (bytes_per_pixel != 1 && bytes_per_pixel != 3 && bytes_per_pixel != 4) {
        throw Failure("Invalid bytes_per_pixel value");
    }
    if (width <= 0 || height <= 0) return;
    switch (bytes_per_pixel) {
        case 1:
            for (int i = 0; i < height; ++i) {
                std::memcpy(destination + static_cast<std::ptrdiff_t>(i) * destination_pitch,
                            y + static_cast<std::ptrdiff_t>(i) * width, static_cast<std::size_t>(width));
            }
            return;
        case 3:
            ConvertFrame<3>(destination, width, height, destination_pitch, y, u, v, grey != 0);
            return;
        case 4:
            ConvertFrame<4>(destination, width, height, destination_pitch, y, u, v, grey != 0);
            return;
        default:
            return;
    }
}

}  // namespace lumora
