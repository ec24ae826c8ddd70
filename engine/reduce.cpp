#include "engine/filter.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "engine/filter_internal.h"

namespace lumora {

namespace {

// One destination row of the reduce, for the columns whose three taps all lie inside the row. The
// kernel is separable (1 2 1 in each direction); the sum of weights is 16, rounded to nearest.
void ReduceRow(const std::uint8_t* __restrict r0, const std::uint8_t* __restrict r1,
               const std::uint8_t* __restrict r2, std::uint8_t* __restrict out, int count) {
    // Separable: the vertical 1 2 1 sums of a stretch of columns first (contiguous, in 16 bits),
    // then the horizontal 1 2 1 over every second of them.
    constexpr int kStretch = 256;  // destination pixels
    alignas(32) std::uint16_t columns[2 * kStretch + 2];
    for (int first = 0; first < count; first += kStretch) {
        const int n = std::min(kStretch, count - first);
        const int c0 = 2 * first;
        for (int i = 0; i <= 2 * n; ++i) {
            columns[i] = static_cast<std::uint16_t>(r0[c0 + i] + 2 * r1[c0 + i] + r2[c0 + i]);
        }
        for (int x = 0; x < n; ++x) {
            const auto sum = static_cast<std::uint16_t>(columns[2 * x] + 2 * columns[2 * x + 1] + columns[2 * x + 2]);
            out[first + x] = static_cast<std::uint8_t>((sum + 8) >> 4);
        }
    }
}

#if LUMORA_SIMD_AVX2
// Sixteen horizontal 1 2 1 sums of one row, of the columns 2x, 2x + 1 and 2x + 2 for x = 0 to 15:
// the pairs at `r` weighted 1 and 2 in one multiply-add, plus the high bytes of the pairs one
// column on, which are the next even columns. Reads r[0] to r[32].
LUMORA_AVX2_INLINE __m256i ReduceHorizontal16(const std::uint8_t* r) {
    const __m256i pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r));
    const __m256i shifted = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r + 1));
    return _mm256_add_epi16(_mm256_maddubs_epi16(pairs, _mm256_set1_epi16(0x0201)), _mm256_srli_epi16(shifted, 8));
}

// Sixteen destination samples in 16-bit lanes: the rows' horizontal sums weighted 1 2 1, rounded.
// Every intermediate stays below 2^14; the order of the additions does not change the sums.
LUMORA_AVX2_INLINE __m256i Reduce16(const std::uint8_t* r0,
                                                                      const std::uint8_t* r1,
                                                                      const std::uint8_t* r2) {
    const __m256i h0 = ReduceHorizontal16(r0);
    const __m256i h1 = ReduceHorizontal16(r1);
    const __m256i h2 = ReduceHorizontal16(r2);
    const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(h0, h2),
                                         _mm256_add_epi16(_mm256_add_epi16(h1, h1), _mm256_set1_epi16(8)));
    return _mm256_srli_epi16(sum, 4);
}

// Destination samples `at` to `at` + 15.
LUMORA_AVX2_INLINE void ReduceSixteenAt(const std::uint8_t* r0, const std::uint8_t* r1, const std::uint8_t* r2,
                                        std::uint8_t* out, int at) {
    const int c = 2 * at;
    const __m256i samples = Reduce16(r0 + c, r1 + c, r2 + c);
    const __m128i packed = _mm_packus_epi16(_mm256_castsi256_si128(samples), _mm256_extracti128_si256(samples, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), packed);
}

// Thirty-two destination samples per step; from sixteen samples on, every one of them. Returns
// how many it did.
LUMORA_AVX2_FUNCTION int ReduceRowAvx2(const std::uint8_t* __restrict r0, const std::uint8_t* __restrict r1,
                                       const std::uint8_t* __restrict r2, std::uint8_t* __restrict out, int count,
                                       std::ptrdiff_t ahead) {
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        const int c = 2 * x;
        __builtin_prefetch(r1 + ahead + c);
        __builtin_prefetch(r2 + ahead + c);
        const __m256i packed = _mm256_packus_epi16(Reduce16(r0 + c, r1 + c, r2 + c),
                                                   Reduce16(r0 + c + 32, r1 + c + 32, r2 + c + 32));
        // packus interleaves the two halves by 128-bit lane; put the quarters back in order.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    // Sixteen more, then the last few as sixteen that end at `count` and overlap samples already
    // done, writing the same bytes there.
    if (x + 16 <= count) {
        ReduceSixteenAt(r0, r1, r2, out, x);
        x += 16;
    }
    if (x > 0 && x < count) {
        ReduceSixteenAt(r0, r1, r2, out, count - 16);
        x = count;
    }
    return x;
}
#endif


// The last destination column of a level of even width: its third tap repeats the last column.
std::uint8_t ReduceLastColumn(const std::uint8_t* r0, const std::uint8_t* r1, const std::uint8_t* r2,
                              int c) {
    const unsigned sum = (r0[c] + 3u * r0[c + 1]) + 2u * (r1[c] + 3u * r1[c + 1]) + (r2[c] + 3u * r2[c + 1]);
    return static_cast<std::uint8_t>((sum + 8u) >> 4);
}

}  // namespace

int Reduce(const Image* source, const Image* destination) {
    const int rows = destination == nullptr ? 0 : std::max(0, destination->height >> destination->scale);
    return ReduceRows(source, destination, 0, rows);
}

int ReduceRows(const Image* source, const Image* destination, int first_row, int end_row) {
    if (source == nullptr || destination == nullptr || !SameFrame(*source, *destination) ||
        destination->scale != source->scale + 1) {
        return Fail();
    }
    const int s = source->scale;
    const int width = source->width >> s;
    const int height = source->height >> s;
    const int out_width = width >> 1;
    const int out_height = height >> 1;
    if (first_row < 0 || first_row > end_row || end_row > std::max(0, out_height)) return Fail();
    if (out_width <= 0 || out_height <= 0) return 1;
    assert(source->pixels != nullptr && destination->pixels != nullptr);

    const std::ptrdiff_t in_stride = source->stride >> s;
    const std::ptrdiff_t out_stride = destination->stride >> (s + 1);
    // With an even width the last output column's third tap falls past the row.
    const int inner = (width & 1) ? out_width : out_width - 1;
    [[maybe_unused]] const SimdPath path = CurrentSimdPath();
    for (int y = first_row; y < end_row; ++y) {
        const std::uint8_t* r0 = source->pixels + (2 * y) * in_stride;
        const std::uint8_t* r1 = r0 + in_stride;
        const std::uint8_t* r2 = source->pixels + std::min(2 * y + 2, height - 1) * in_stride;
        std::uint8_t* out = destination->pixels + y * out_stride;
        // The rows the next destination row adds are fetched while this one is reduced.
        [[maybe_unused]] const std::ptrdiff_t ahead = 2 * y + 4 < height ? 2 * in_stride : 0;
        int done = 0;
#if LUMORA_SIMD_AVX2
        if (path == SimdPath::Avx2) done = ReduceRowAvx2(r0, r1, r2, out, inner, ahead);
#endif
        ReduceRow(r0 + 2 * done, r1 + 2 * done, r2 + 2 * done, out + done, inner - done);
        if (inner < out_width) out[inner] = ReduceLastColumn(r0, r1, r2, 2 * inner);
    }
    return 1;
}

}  // namespace lumora
