#include "colour/colour_converter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "base/failure.h"

#include "platform/simd_dispatch.h"

// Four-byte pixels go through the vector paths (AVX2 two rows of a chroma row at a time, then
// SSE2), each doing what columns it can; the plain code finishes every row. Three-byte pixels take
// the AVX2 path too; without it the plain code does their rows throughout, in two passes the
// compiler vectorises.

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

#if LUMORA_SIMD_SSE2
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

#if LUMORA_SIMD_AVX2
// Each colour value is y + t clamped to 0..255, t in -226..224 from the chroma pair. Biased by 128
// (y ^ 0x80 is y - 128 as a signed byte), two saturating signed byte additions of parts t1 + t2 = t
// of the same sign give exactly that clamp: once one addition saturates, the other moves the value
// further the same way or not at all. The parts of each term, with d = u - 128 or v - 128:
//   red   t = dv + ((101 dv) >> 8)              parts dv and (101 dv) >> 8
//   blue  t = 2 du + ((-60 du) >> 8)            parts du and du + ((-60 du) >> 8)
//   green t = -dv + ((74 dv - 87 du) >> 8)      parts t >> 1 and t - (t >> 1)
// Each part lies in -128..127.
//
// Lanes: 256-bit unpacks work within 128-bit lanes, so the thirty-two pixels of a step are held
// as pixels 0-3, 8-11, 16-19, 24-27 in the low lane and 4-7, 12-15, 20-23, 28-31 in the high one;
// the unpacks that build the four-byte pixels then leave them in memory order.
struct ColourParts {
    __m256i red[2], green[2], blue[2];
};

// The parts for sixteen chroma pairs, each byte doubled for the two pixels of its pair, in the
// lane order above.
LUMORA_AVX2_INLINE ColourParts PartsOf(const std::uint8_t* u,
                                                                         const std::uint8_t* v) {
    // Chroma pairs 0, 1, 4, 5, 8, 9, 12, 13 to the low lane, the others to the high one.
    const __m128i order = _mm_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
    const __m128i bias = _mm_set1_epi8(static_cast<char>(0x80));
    const __m256i du = _mm256_cvtepi8_epi16(
        _mm_xor_si128(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(u)), order), bias));
    const __m256i dv = _mm256_cvtepi8_epi16(
        _mm_xor_si128(_mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v)), order), bias));
    const __m256i green =
        _mm256_sub_epi16(_mm256_srai_epi16(_mm256_sub_epi16(_mm256_mullo_epi16(dv, _mm256_set1_epi16(74)),
                                                            _mm256_mullo_epi16(du, _mm256_set1_epi16(87))),
                                           8),
                         dv);
    const __m256i green_half = _mm256_srai_epi16(green, 1);
    // The low byte of each 16-bit part, twice.
    const __m256i twice = _mm256_setr_epi8(0, 0, 2, 2, 4, 4, 6, 6, 8, 8, 10, 10, 12, 12, 14, 14, 0, 0, 2, 2, 4, 4, 6,
                                           6, 8, 8, 10, 10, 12, 12, 14, 14);
    ColourParts parts;
    parts.red[0] = _mm256_shuffle_epi8(dv, twice);
    parts.red[1] = _mm256_shuffle_epi8(_mm256_mulhi_epi16(dv, _mm256_set1_epi16(101 << 8)), twice);
    parts.blue[0] = _mm256_shuffle_epi8(du, twice);
    parts.blue[1] = _mm256_shuffle_epi8(_mm256_add_epi16(du, _mm256_mulhi_epi16(du, _mm256_set1_epi16(-60 * 256))),
                                        twice);
    parts.green[0] = _mm256_shuffle_epi8(green_half, twice);
    parts.green[1] = _mm256_shuffle_epi8(_mm256_sub_epi16(green, green_half), twice);
    return parts;
}

LUMORA_AVX2_INLINE __m256i AddParts(__m256i biased_luma, const __m256i* parts) {
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(0x80));
    return _mm256_xor_si256(_mm256_adds_epi8(_mm256_adds_epi8(biased_luma, parts[0]), parts[1]), bias);
}

// Thirty-two pixels of one row from its luma and the parts of its chroma, as kBytes-byte pixels in
// memory order; a four-byte pixel's fourth byte is kept as it was.
template <int kBytes>
LUMORA_AVX2_INLINE void ColourThirtyTwo(std::uint8_t* out, const std::uint8_t* y, const ColourParts& parts) {
    const __m256i luma = _mm256_permutevar8x32_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(y)),
                                                     _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7));
    const __m256i biased = _mm256_xor_si256(luma, _mm256_set1_epi8(static_cast<char>(0x80)));
    const __m256i red = AddParts(biased, parts.red);
    const __m256i green = AddParts(biased, parts.green);
    const __m256i blue = AddParts(biased, parts.blue);
    const __m256i rg_low = _mm256_unpacklo_epi8(red, green);
    const __m256i rg_high = _mm256_unpackhi_epi8(red, green);
    const __m256i b_low = _mm256_unpacklo_epi8(blue, blue);
    const __m256i b_high = _mm256_unpackhi_epi8(blue, blue);
    const __m256i pixels[4] = {_mm256_unpacklo_epi16(rg_low, b_low), _mm256_unpackhi_epi16(rg_low, b_low),
                               _mm256_unpacklo_epi16(rg_high, b_high), _mm256_unpackhi_epi16(rg_high, b_high)};
    if constexpr (kBytes == 4) {
        const __m256i colour_bytes = _mm256_set1_epi32(0x00FFFFFF);
        auto* to = reinterpret_cast<__m256i*>(out);
        for (int k = 0; k < 4; ++k) {
            _mm256_storeu_si256(to + k, _mm256_blendv_epi8(_mm256_loadu_si256(to + k), pixels[k], colour_bytes));
        }
    } else {
        // Each lane's four pixels lose their fourth bytes, the two lanes' twelve bytes are moved
        // together, and the twenty-four bytes are stored as sixteen and eight, so that nothing past
        // the last pixel is written.
        const __m256i drop_fourth = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4,
                                                     5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        const __m256i together = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
        for (int k = 0; k < 4; ++k) {
            const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels[k], drop_fourth), together);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24 * k), _mm256_castsi256_si128(packed));
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 24 * k + 16), _mm256_extracti128_si256(packed, 1));
        }
    }
}

// Two rows that share their chroma row, thirty-two pixels of each per step; the chroma parts are
// worked out once for both. A lone row passes itself as both. Returns the pixels done per row.
template <int kBytes>
LUMORA_AVX2_FUNCTION int ColourRowPairThirtyTwos(std::uint8_t* out0, std::uint8_t* out1, const std::uint8_t* y0,
                                                 const std::uint8_t* y1, const std::uint8_t* __restrict u,
                                                 const std::uint8_t* __restrict v, int width, std::ptrdiff_t ahead) {
    int j = 0;
    for (; j + 32 <= width; j += 32) {
        for (int line = 0; line < 32 * kBytes; line += 64) {
            __builtin_prefetch(out0 + ahead + kBytes * j + line, 1);
            __builtin_prefetch(out1 + ahead + kBytes * j + line, 1);
        }
        const ColourParts parts = PartsOf(u + j / 2, v + j / 2);
        ColourThirtyTwo<kBytes>(out0 + kBytes * j, y0 + j, parts);
        ColourThirtyTwo<kBytes>(out1 + kBytes * j, y1 + j, parts);
    }
    return j;
}
#endif

// Four-byte pixels sixteen per step from pixel `first` (even); returns the pixels done.
int ColourSixteens(std::uint8_t* __restrict out, const std::uint8_t* __restrict y, const std::uint8_t* __restrict u,
                   const std::uint8_t* __restrict v, int width, int first) {
    const __m128i zero = _mm_setzero_si128();
    int j = first;
    for (; j + 16 <= width; j += 16) {
        const ChromaTerms terms = TermsOf(u + j / 2, v + j / 2);
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j));
        const __m128i low = _mm_unpacklo_epi8(luma, zero);
        const __m128i high = _mm_unpackhi_epi8(luma, zero);
        const __m128i red = AddToLuma(low, high, terms.red);
        const __m128i green = AddToLuma(low, high, terms.green);
        const __m128i blue = AddToLuma(low, high, terms.blue);
        StoreSixteen(out + 4 * j, red, green, blue);
    }
    return j;
}

// Four-byte pixels of constant chroma 127 sixteen per step: red and blue are y - 2, green y + 1,
// each clamped, which saturating byte arithmetic gives directly. Returns the pixels done.
int GreySixteens(std::uint8_t* __restrict out, const std::uint8_t* __restrict y, int width) {
    int j = 0;
    for (; j + 16 <= width; j += 16) {
        const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + j));
        const __m128i red_blue = _mm_subs_epu8(luma, _mm_set1_epi8(2));
        const __m128i green = _mm_adds_epu8(luma, _mm_set1_epi8(1));
        StoreSixteen(out + 4 * j, red_blue, green, red_blue);
    }
    return j;
}
#endif

// The rest of a row from pixel `first` (even), after whatever the vector paths did.
template <int kBytes>
void ColourRestOfRow(std::uint8_t* __restrict out, const std::uint8_t* __restrict y, const std::uint8_t* __restrict u,
                     const std::uint8_t* __restrict v, int width, int first) {
    ColourRowInStretches<kBytes>(out + kBytes * first, y + first, u + first / 2, v + first / 2, (width - first) & ~1);
    if (width % 2 != 0) ColourLastOddPixel<kBytes>(out, y, u, v, width);
}

// The rest of a row at constant chroma from pixel `first`: red and blue are y - 2, green y + 1.
template <int kBytes>
void GreyRestOfRow(std::uint8_t* __restrict out, const std::uint8_t* __restrict y, int width, int first) {
    const int red = RedTerm(kGreyChroma);
    const int green = GreenTerm(kGreyChroma, kGreyChroma);
    const int blue = BlueTerm(kGreyChroma);
    for (int j = first; j < width; ++j) StorePixel<kBytes>(out + j * kBytes, y[j], red, green, blue);
}

// Rows first_row to end_row - 1 of the frame. Each row depends on its own luma row and chroma row
// alone, so a band may start or end between the two rows that share a chroma row: such a row is
// converted on its own, as the last row of a frame of odd height is.
template <int kBytes>
void ConvertRows(std::uint8_t* destination, int width, int height, int destination_pitch, const std::uint8_t* y,
                 const std::uint8_t* u, const std::uint8_t* v, bool grey, int first_row, int end_row) {
    const int chroma_width = width / 2;
    const int chroma_height = height / 2;
    [[maybe_unused]] const SimdPath path = CurrentSimdPath();
    if (grey || chroma_height == 0) {
        for (int i = first_row; i < end_row; ++i) {
            std::uint8_t* const out = destination + static_cast<std::ptrdiff_t>(i) * destination_pitch;
            const std::uint8_t* const luma = y + static_cast<std::ptrdiff_t>(i) * width;
            int done = 0;
#if LUMORA_SIMD_SSE2
            if (kBytes == 4 && path != SimdPath::Plain) done = GreySixteens(out, luma, width);
#endif
            GreyRestOfRow<kBytes>(out, luma, width, done);
        }
        return;
    }
    // Rows 2c and 2c + 1 share chroma row c; a last row of odd height shares the last chroma row.
    for (int i = first_row; i < end_row;) {
        const int rows = (i % 2 == 0 && i + 1 < end_row) ? 2 : 1;
        std::uint8_t* const out[2] = {destination + static_cast<std::ptrdiff_t>(i) * destination_pitch,
                                      destination + static_cast<std::ptrdiff_t>(i + rows - 1) * destination_pitch};
        const std::uint8_t* const luma[2] = {y + static_cast<std::ptrdiff_t>(i) * width,
                                             y + static_cast<std::ptrdiff_t>(i + rows - 1) * width};
        const std::ptrdiff_t chroma_row = static_cast<std::ptrdiff_t>(std::min(i / 2, chroma_height - 1)) * chroma_width;
        const std::uint8_t* const u_row = u + chroma_row;
        const std::uint8_t* const v_row = v + chroma_row;
        int pair_done = 0;
#if LUMORA_SIMD_AVX2
        if (path == SimdPath::Avx2) {
            // The next pair's pixels are fetched while this pair is converted (the last pair of the
            // band fetches its own, leaving the next band's rows to the thread that writes them).
            const std::ptrdiff_t ahead = i + 3 < end_row ? 2 * static_cast<std::ptrdiff_t>(destination_pitch) : 0;
            pair_done = ColourRowPairThirtyTwos<kBytes>(out[0], out[1], luma[0], luma[1], u_row, v_row, width, ahead);
        }
#endif
        for (int r = 0; r < rows; ++r) {
            int done = pair_done;
#if LUMORA_SIMD_SSE2
            if (kBytes == 4 && path != SimdPath::Plain) done = ColourSixteens(out[r], luma[r], u_row, v_row, width, done);
#endif
            ColourRestOfRow<kBytes>(out[r], luma[r], u_row, v_row, width, done);
        }
        i += rows;
    }
}

// Pixels in a band of the conversion, about: half a megabyte of four-byte pixels, which outweighs
// handing the band over, while a frame still has enough bands to even out the threads.
constexpr int kBandPixels = 128 * 1024;

}  // namespace

bool ColourConverterTakes(int bytes_per_pixel) {
    return bytes_per_pixel == 1 || bytes_per_pixel == 3 || bytes_per_pixel == 4;
}

void ColourConverter(std::uint8_t* destination, int width, int height, int destination_pitch, const std::uint8_t* y,
                     const std::uint8_t* u, const std::uint8_t* v, int bytes_per_pixel, std::uint8_t grey) {
    ColourConverterRows(destination, width, height, destination_pitch, y, u, v, bytes_per_pixel, grey, 0, height);
}

void ColourConverterRows(std::uint8_t* destination, int width, int height, int destination_pitch,
                         const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, int bytes_per_pixel,
                         std::uint8_t grey, int first_row, int end_row) {
    if (!ColourConverterTakes(bytes_per_pixel)) throw Failure("Invalid bytes_per_pixel value");
    if (width <= 0 || height <= 0) return;
    first_row = std::max(first_row, 0);
    end_row = std::min(end_row, height);
    switch (bytes_per_pixel) {
        case 1:
            for (int i = first_row; i < end_row; ++i) {
                std::memcpy(destination + static_cast<std::ptrdiff_t>(i) * destination_pitch,
                            y + static_cast<std::ptrdiff_t>(i) * width, static_cast<std::size_t>(width));
            }
            return;
        case 3:
            ConvertRows<3>(destination, width, height, destination_pitch, y, u, v, grey != 0, first_row, end_row);
            return;
        case 4:
            ConvertRows<4>(destination, width, height, destination_pitch, y, u, v, grey != 0, first_row, end_row);
            return;
        default:
            return;
    }
}

void ColourConverter(std::uint8_t* destination, int width, int height, int destination_pitch, const std::uint8_t* y,
                     const std::uint8_t* u, const std::uint8_t* v, int bytes_per_pixel, std::uint8_t grey,
                     WorkerThreads& threads) {
    // Refused here, on the caller's thread, so that no band throws.
    if (!ColourConverterTakes(bytes_per_pixel)) throw Failure("Invalid bytes_per_pixel value");
    if (width <= 0 || height <= 0) return;
    if (threads.count() == 1) {
        ColourConverter(destination, width, height, destination_pitch, y, u, v, bytes_per_pixel, grey);
        return;
    }
    // Bands of an even number of rows keep each pair of rows that shares a chroma row together.
    const int band_rows = std::max(2, (kBandPixels / width + 1) & ~1);
    const int bands = (height + band_rows - 1) / band_rows;
    threads.ForEachChunk(bands, [&](int band, int) {
        ColourConverterRows(destination, width, height, destination_pitch, y, u, v, bytes_per_pixel, grey,
                            band * band_rows, std::min(height, (band + 1) * band_rows));
    });
}

}  // namespace lumora
