#include "display/colour_converter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/failure.h"

// SSE2 is part of every x86-64, so that vector path needs no run-time check; an AVX2 path of
// twice the width is chosen at run time where the processor has it. LUMORA_BASELINE_KERNELS leaves
// out the AVX2 path and LUMORA_SCALAR_KERNELS both (the tests build each so, to check every path).
#if defined(__SSE2__) && !defined(LUMORA_SCALAR_KERNELS)
#define LUMORA_CONVERTER_SSE2 1
#include <emmintrin.h>
#if defined(__GNUC__) && !defined(LUMORA_BASELINE_KERNELS)
#define LUMORA_CONVERTER_AVX2 1
#include <immintrin.h>
#endif
#endif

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

// An even number of pixels in two passes over short stretches of the row: the colour values into
// three small planes, then packed into the pixels (a fourth byte kept as it was). Both passes
// vectorise, where packing straight from the chroma pairs does not for three-byte pixels.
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
}

// The last pixel of a row of odd width has no pair of its own: it takes the row's last chroma
// sample, or grey when the row has none.
template <int kBytes>
void ColourLastOddPixel(std::uint8_t* out, const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                        int width) {
    const int pairs = width / 2;
    const int last = width - 1;
    const int u_last = pairs > 0 ? u[pairs - 1] : kGreyChroma;
    const int v_last = pairs > 0 ? v[pairs - 1] : kGreyChroma;
    StorePixel<kBytes>(out + last * kBytes, y[last], RedTerm(v_last), GreenTerm(u_last, v_last), BlueTerm(u_last));
}

#if LUMORA_CONVERTER_SSE2
// The colour terms of eight chroma pairs in 16-bit lanes. The products of the formula overflow 16
// bits, so each multiplier is split: with d = u - 128 or v - 128, (d * 357) >> 8 = d + ((d * 101) >> 8)
// and (d * 452) >> 8 = 2d + ((-60d) >> 8), and the green term (34432 - 87u - 182v) >> 8 =
// (87(128 - u) + 182(128 - v)) >> 8 = -dv + ((74dv - 87du) >> 8). Every product and sum then lies
// within +-20608, and the arithmetic shifts round as the formula does.
struct ChromaTerms {
    __m128i red, green, blue;
};

inline ChromaTerms TermsOf(const std::uint8_t* u, const std::uint8_t* v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(128);
    const __m128i du = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(u)), zero), half);
    const __m128i dv = _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v)), zero), half);
    ChromaTerms terms;
    // (d * m) >> 8 is the high half of d * (m << 8).
    terms.red = _mm_add_epi16(dv, _mm_mulhi_epi16(dv, _mm_set1_epi16(101 << 8)));
    terms.blue = _mm_add_epi16(_mm_add_epi16(du, du), _mm_mulhi_epi16(du, _mm_set1_epi16(-60 * 256)));
    const __m128i mixed = _mm_sub_epi16(_mm_mullo_epi16(dv, _mm_set1_epi16(74)), _mm_mullo_epi16(du, _mm_set1_epi16(87)));
    terms.green = _mm_sub_epi16(_mm_srai_epi16(mixed, 8), dv);
    return terms;
}

// Sixteen clamped samples y + term, each term serving two neighbouring pixels.
inline __m128i AddToLuma(__m128i luma_low, __m128i luma_high, __m128i term) {
    return _mm_packus_epi16(_mm_add_epi16(luma_low, _mm_unpacklo_epi16(term, term)),
                            _mm_add_epi16(luma_high, _mm_unpackhi_epi16(term, term)));
}

// Sixteen four-byte pixels from their red, green and blue bytes; the fourth byte kept as it was.
inline void StoreSixteen(std::uint8_t* out, __m128i red, __m128i green, __m128i blue) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i spare = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i rg_low = _mm_unpacklo_epi8(red, green);
    const __m128i rg_high = _mm_unpackhi_epi8(red, green);
    const __m128i b_low = _mm_unpacklo_epi8(blue, zero);
    const __m128i b_high = _mm_unpackhi_epi8(blue, zero);
    const __m128i pixels[4] = {_mm_unpacklo_epi16(rg_low, b_low), _mm_unpackhi_epi16(rg_low, b_low),
                               _mm_unpacklo_epi16(rg_high, b_high), _mm_unpackhi_epi16(rg_high, b_high)};
    auto* to = reinterpret_cast<__m128i*>(out);
    for (int k = 0; k < 4; ++k) {
        const __m128i kept = _mm_and_si128(_mm_loadu_si128(to + k), spare);
        _mm_storeu_si128(to + k, _mm_or_si128(pixels[k], kept));
    }
}

#if LUMORA_CONVERTER_AVX2
// The SSE2 steps above with each 128-bit lane doing the work of one of them: the low lane pixels 0
// to 15, the high lane pixels 16 to 31. Loading 32 luma bytes and widening 16 chroma bytes puts
// every input into its lane; only the stores regroup the lanes. Returns the pixels done.
__attribute__((target("avx2"), always_inline)) inline __m256i AddToLuma256(__m256i luma_low, __m256i luma_high,
                                                                          __m256i term) {
    return _mm256_packus_epi16(_mm256_add_epi16(luma_low, _mm256_unpacklo_epi16(term, term)),
                               _mm256_add_epi16(luma_high, _mm256_unpackhi_epi16(term, term)));
}

__attribute__((target("avx2"))) int ColourThirtyTwos(std::uint8_t* __restrict out, const std::uint8_t* __restrict y,
                                                     const std::uint8_t* __restrict u,
                                                     const std::uint8_t* __restrict v, int width) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i half = _mm256_set1_epi16(128);
    const __m256i spare = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    int j = 0;
    for (; j + 32 <= width; j += 32) {
        const __m256i du = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u + j / 2))), half);
        const __m256i dv = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + j / 2))), half);
        const __m256i red_term = _mm256_add_epi16(dv, _mm256_mulhi_epi16(dv, _mm256_set1_epi16(101 << 8)));
        const __m256i blue_term =
            _mm256_add_epi16(_mm256_add_epi16(du, du), _mm256_mulhi_epi16(du, _mm256_set1_epi16(-60 * 256)));
        const __m256i mixed = _mm256_sub_epi16(_mm256_mullo_epi16(dv, _mm256_set1_epi16(74)),
                                               _mm256_mullo_epi16(du, _mm256_set1_epi16(87)));
        const __m256i green_term = _mm256_sub_epi16(_mm256_srai_epi16(mixed, 8), dv);

        const __m256i luma = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(y + j));
        const __m256i low = _mm256_unpacklo_epi8(luma, zero);
        const __m256i high = _mm256_unpackhi_epi8(luma, zero);
        const __m256i red = AddToLuma256(low, high, red_term);
        const __m256i green = AddToLuma256(low, high, green_term);
        const __m256i blue = AddToLuma256(low, high, blue_term);

        const __m256i rg_low = _mm256_unpacklo_epi8(red, green);
        const __m256i rg_high = _mm256_unpackhi_epi8(red, green);
        const __m256i b_low = _mm256_unpacklo_epi8(blue, zero);
        const __m256i b_high = _mm256_unpackhi_epi8(blue, zero);
        // Per lane: pixels 0-3, 4-7, 8-11, 12-15 of that lane's sixteen.
        const __m256i p0 = _mm256_unpacklo_epi16(rg_low, b_low);
        const __m256i p1 = _mm256_unpackhi_epi16(rg_low, b_low);
        const __m256i p2 = _mm256_unpacklo_epi16(rg_high, b_high);
        const __m256i p3 = _mm256_unpackhi_epi16(rg_high, b_high);
        const __m256i pixels[4] = {_mm256_permute2x128_si256(p0, p1, 0x20), _mm256_permute2x128_si256(p2, p3, 0x20),
                                   _mm256_permute2x128_si256(p0, p1, 0x31), _mm256_permute2x128_si256(p2, p3, 0x31)};
        auto* to = reinterpret_cast<__m256i*>(out + 4 * j);
        for (int k = 0; k < 4; ++k) {
            const __m256i kept = _mm256_and_si256(_mm256_loadu_si256(to + k), spare);
            _mm256_storeu_si256(to + k, _mm256_or_si256(pixels[k], kept));
        }
    }
    return j;
}
#endif

// Whether the AVX2 path may run on this processor.
bool UseAvx2() {
#if LUMORA_CONVERTER_AVX2
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

// Four-byte pixels thirty-two (AVX2) or sixteen (SSE2) per step, the rest of the row the plain
// way; three-byte rows the plain way throughout, whose two passes the compiler vectorises.
template <int kBytes>
void ColourRow(std::uint8_t* __restrict out, const std::uint8_t* __restrict y, const std::uint8_t* __restrict u,
               const std::uint8_t* __restrict v, int width, [[maybe_unused]] bool avx2) {
    const __m128i zero = _mm_setzero_si128();
    int j = 0;
#if LUMORA_CONVERTER_AVX2
    if (kBytes == 4 && avx2) j = ColourThirtyTwos(out, y, u, v, width);
#endif
    for (; kBytes == 4 && j + 16 <= width; j += 16) {
        const ChromaTerms terms = TermsOf(u + j / 2, v + j / 2);
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j));
        const __m128i low = _mm_unpacklo_epi8(luma, zero);
        const __m128i high = _mm_unpackhi_epi8(luma, zero);
        const __m128i red = AddToLuma(low, high, terms.red);
        const __m128i green = AddToLuma(low, high, terms.green);
        const __m128i blue = AddToLuma(low, high, terms.blue);
        StoreSixteen(out + 4 * j, red, green, blue);
    }
    // j is even here, so the rest starts on a chroma pair.
    ColourRowInStretches<kBytes>(out + kBytes * j, y + j, u + j / 2, v + j / 2, (width - j) & ~1);
    if (width % 2 != 0) ColourLastOddPixel<kBytes>(out, y, u, v, width);
}

// Constant chroma 127: red and blue are y - 2, green y + 1, each clamped, which saturating byte
// arithmetic gives directly.
template <int kBytes>
void GreyRow(std::uint8_t* __restrict out, const std::uint8_t* __restrict y, int width) {
    int j = 0;
    if constexpr (kBytes == 4) {
        for (; j + 16 <= width; j += 16) {
            const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j));
            const __m128i red_blue = _mm_subs_epu8(luma, _mm_set1_epi8(2));
            const __m128i green = _mm_adds_epu8(luma, _mm_set1_epi8(1));
            StoreSixteen(out + 4 * j, red_blue, green, red_blue);
        }
    }
    const int red = RedTerm(kGreyChroma);
    const int green = GreenTerm(kGreyChroma, kGreyChroma);
    const int blue = BlueTerm(kGreyChroma);
    for (; j < width; ++j) StorePixel<kBytes>(out + j * kBytes, y[j], red, green, blue);
}
#else
bool UseAvx2() { return false; }

template <int kBytes>
void ColourRow(std::uint8_t* __restrict out, const std::uint8_t* __restrict y, const std::uint8_t* __restrict u,
               const std::uint8_t* __restrict v, int width, bool) {
    ColourRowInStretches<kBytes>(out, y, u, v, width & ~1);
    if (width % 2 != 0) ColourLastOddPixel<kBytes>(out, y, u, v, width);
}

// One row at constant chroma: red and blue are y - 2, green y + 1.
template <int kBytes>
void GreyRow(std::uint8_t* __restrict out, const std::uint8_t* __restrict y, int width) {
    const int red = RedTerm(kGreyChroma);
    const int green = GreenTerm(kGreyChroma, kGreyChroma);
    const int blue = BlueTerm(kGreyChroma);
    for (int j = 0; j < width; ++j) StorePixel<kBytes>(out + j * kBytes, y[j], red, green, blue);
}
#endif

template <int kBytes>
void ConvertFrame(std::uint8_t* destination, int width, int height, int destination_pitch, const std::uint8_t* y,
                  const std::uint8_t* u, const std::uint8_t* v, bool grey) {
    const bool avx2 = UseAvx2();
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
        ColourRow<kBytes>(out, luma, u + chroma_row, v + chroma_row, width, avx2);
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
