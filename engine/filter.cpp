#include "engine/filter.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/last_error.h"
#include "platform/simd_dispatch.h"

// The row kernels are plain loops that the compiler vectorises for the x86-64 baseline (SSE2).
// Where the build has an AVX2 path it is chosen at run time by what the processor supports: the
// reduce and expand rows have AVX2 parts written with intrinsics that do what columns they can and
// leave the rest to the plain loop; the blend rows are the plain loops compiled once more for AVX2.

#define LUMORA_KERNEL_BODY inline __attribute__((always_inline))

namespace lumora {

namespace {

// Defines `name` (the baseline build) and `name##Avx2` (the AVX2 build, where there is one) of the
// kernel body `body`, and `name##For(path)`, which picks one of them.
#if LUMORA_SIMD_AVX2
#define LUMORA_ROW_KERNEL(name, body, params, args)             \
    void name params { body args; }                              \
    LUMORA_AVX2_FUNCTION void name##Avx2 params { body args; }   \
    auto name##For(SimdPath path) { return path == SimdPath::Avx2 ? name##Avx2 : name; }
#else
#define LUMORA_ROW_KERNEL(name, body, params, args) \
    void name params { body args; }                  \
    auto name##For(SimdPath) { return name; }
#endif

thread_local LastError filter_error;

int Fail() { return filter_error.Fail("Invalid parameters"); }

bool SameFrame(const Image& a, const Image& b) {
    return a.width == b.width && a.height == b.height && a.stride == b.stride;
}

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

// Mean of four samples, rounded half up; 16 bits hold every intermediate.
LUMORA_KERNEL_BODY std::uint16_t Mean4(std::uint16_t p, std::uint16_t q, std::uint16_t r, std::uint16_t s) {
    return static_cast<std::uint16_t>((p + q + r + s + 2) >> 2);
}

// One interior row pair of the expand: fine rows `row` and `below` between coarse rows c0 and c1,
// `above` the fine row stored by the previous pair (or the top border). For each k the sweep
// computes a = below[2k], b = row[2k], c = below[2k - 1], d = row[2k - 1], in that order. c and d
// also read a and b of k - 1 (or the left border for k = 1); those depend only on coarse samples and
// the row above, so they are computed again here instead of being read back, which frees the
// columns of each other and gives the same bytes as the one-by-one sweep.

// k = 1, which reads the left border.
void ExpandFirstColumns(const std::uint8_t* __restrict c0, const std::uint8_t* __restrict c1,
                        const std::uint8_t* __restrict above, std::uint8_t* __restrict row,
                        std::uint8_t* __restrict below) {
    const std::uint16_t a = Mean4(c0[1], c1[1], c0[0], c1[0]);
    const std::uint16_t b = Mean4(above[2], c0[1], a, c0[0]);
    below[1] = static_cast<std::uint8_t>(Mean4(c0[0], c1[0], a, below[0]));
    below[2] = static_cast<std::uint8_t>(a);
    row[1] = static_cast<std::uint8_t>(Mean4(b, row[0], a, above[1]));
    row[2] = static_cast<std::uint8_t>(b);
}

// k = first to count, first at least 2.
void ExpandColumns(const std::uint8_t* __restrict c0, const std::uint8_t* __restrict c1,
                   const std::uint8_t* __restrict above, std::uint8_t* __restrict row, std::uint8_t* __restrict below,
                   int first, int count) {
    for (int k = first; k <= count; ++k) {
        const std::uint16_t a_left = Mean4(c0[k - 1], c1[k - 1], c0[k - 2], c1[k - 2]);
        const std::uint16_t b_left = Mean4(above[2 * k - 2], c0[k - 1], a_left, c0[k - 2]);
        const std::uint16_t a = Mean4(c0[k], c1[k], c0[k - 1], c1[k - 1]);
        const std::uint16_t b = Mean4(above[2 * k], c0[k], a, c0[k - 1]);
        below[2 * k - 1] = static_cast<std::uint8_t>(Mean4(c0[k - 1], c1[k - 1], a, a_left));
        below[2 * k] = static_cast<std::uint8_t>(a);
        row[2 * k - 1] = static_cast<std::uint8_t>(Mean4(b, b_left, a, above[2 * k - 1]));
        row[2 * k] = static_cast<std::uint8_t>(b);
    }
}

#if LUMORA_SIMD_AVX2
LUMORA_AVX2_INLINE __m256i Widen16(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// The samples of the previous k in each lane: lane 0 takes the last lane of `previous`.
LUMORA_AVX2_INLINE __m256i LeftNeighbours(__m256i current, __m256i previous) {
    return _mm256_alignr_epi8(current, _mm256_permute2x128_si256(previous, current, 0x21), 14);
}

// Sixteen k of the sweep of ExpandColumns from `k`, in 16-bit lanes; a and b of k - 1 come from
// the lanes beside them and from the last lanes of `a_previous` and `b_previous`, which then hold
// this step's a and b. Each fine row's thirty-two bytes go out in one store, a low byte (the odd
// column) and a high byte (the even one) per lane.
LUMORA_AVX2_INLINE void ExpandSixteen(const std::uint8_t* __restrict c0, const std::uint8_t* __restrict c1,
                                      const std::uint8_t* __restrict above, std::uint8_t* __restrict row,
                                      std::uint8_t* __restrict below, int k, __m256i& a_previous,
                                      __m256i& b_previous) {
    const __m256i two = _mm256_set1_epi16(2);
    const __m256i c0_k = Widen16(c0 + k);
    const __m256i c0_left = Widen16(c0 + k - 1);
    const __m256i c1_k = Widen16(c1 + k);
    const __m256i c1_left = Widen16(c1 + k - 1);
    // Lane i: above[2k - 1 + 2i] low and above[2k + 2i] high.
    const __m256i above_pairs = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(above + 2 * k - 1));
    const __m256i above_odd = _mm256_and_si256(above_pairs, _mm256_set1_epi16(0x00FF));
    const __m256i above_even = _mm256_srli_epi16(above_pairs, 8);

    const __m256i left_sum = _mm256_add_epi16(_mm256_add_epi16(c0_left, c1_left), two);
    const __m256i a = _mm256_srli_epi16(_mm256_add_epi16(left_sum, _mm256_add_epi16(c0_k, c1_k)), 2);
    const __m256i a_left = LeftNeighbours(a, a_previous);
    const __m256i c = _mm256_srli_epi16(_mm256_add_epi16(left_sum, _mm256_add_epi16(a, a_left)), 2);
    const __m256i b = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(above_even, c0_k), _mm256_add_epi16(_mm256_add_epi16(a, c0_left), two)), 2);
    const __m256i b_left = LeftNeighbours(b, b_previous);
    const __m256i d = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_add_epi16(b, b_left), _mm256_add_epi16(_mm256_add_epi16(a, above_odd), two)), 2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(below + 2 * k - 1), _mm256_or_si256(c, _mm256_slli_epi16(a, 8)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row + 2 * k - 1), _mm256_or_si256(d, _mm256_slli_epi16(b, 8)));
    a_previous = a;
    b_previous = b;
}

// The sweep of ExpandColumns from k = 2 to `count`, after ExpandFirstColumns, sixteen k at a time.
// The last few k, fewer than sixteen, are done by one more step that ends at `count` and overlaps
// the step before: it writes the same bytes there, and its left neighbours are the a and b of the
// k before it, which an earlier step stored in column 2k. Returns the first k it did not do.
LUMORA_AVX2_FUNCTION int ExpandColumnsAvx2(const std::uint8_t* __restrict c0, const std::uint8_t* __restrict c1,
                                           const std::uint8_t* __restrict above, std::uint8_t* __restrict row,
                                           std::uint8_t* __restrict below, int count, std::ptrdiff_t ahead) {
    // a and b of k = 1, which ExpandFirstColumns stored in column 2.
    __m256i a_previous = _mm256_set1_epi16(static_cast<short>(below[2]));
    __m256i b_previous = _mm256_set1_epi16(static_cast<short>(row[2]));
    int k = 2;
    for (; k + 15 <= count; k += 16) {
        __builtin_prefetch(row + ahead + 2 * k, 1);
        __builtin_prefetch(below + ahead + 2 * k, 1);
        ExpandSixteen(c0, c1, above, row, below, k, a_previous, b_previous);
    }
    if (k > 2 && k <= count) {
        const int last = count - 15;
        a_previous = _mm256_set1_epi16(static_cast<short>(below[2 * last - 2]));
        b_previous = _mm256_set1_epi16(static_cast<short>(row[2 * last - 2]));
        ExpandSixteen(c0, c1, above, row, below, last, a_previous, b_previous);
        k = count + 1;
    }
    return k;
}
#endif

// A fine level being expanded: its coarse neighbour and the sweep's column count.
struct ExpandLevel {
    const std::uint8_t* coarse;
    std::ptrdiff_t coarse_stride;
    int coarse_width;
    int coarse_height;
    int width;  // of the fine level
    int count;  // k runs from 1 to count in each pair
    SimdPath path;

    // A coarse sample, the row and column clamped to the level.
    std::uint8_t At(int column, int row) const {
        return coarse[std::min(row, coarse_height - 1) * coarse_stride + std::min(column, coarse_width - 1)];
    }
};

// Pair p of the interior: fine rows `row` (2p + 1) and `below` (2p + 2) between coarse rows p and
// p + 1, `above` the fine row stored by the previous pair (or the top border). Each row gets its
// final border columns (repeating the nearest interior column) as soon as the pair is done, while
// it is still in the cache: later pairs read neither those columns nor the left one. `ahead` is
// how far on the rows of the next pair lie, to fetch them meanwhile, or 0.
void ExpandPair(const ExpandLevel& level, int p, const std::uint8_t* above, std::uint8_t* row, std::uint8_t* below,
                [[maybe_unused]] std::ptrdiff_t ahead) {
    const std::uint8_t* c0 = level.coarse + p * level.coarse_stride;
    const std::uint8_t* c1 = c0 + level.coarse_stride;
    row[0] = level.At(0, p);
    below[0] = level.At(0, p + 1);
    ExpandFirstColumns(c0, c1, above, row, below);
    int k = 2;
#if LUMORA_SIMD_AVX2
    if (level.path == SimdPath::Avx2) k = ExpandColumnsAvx2(c0, c1, above, row, below, level.count, ahead);
#endif
    ExpandColumns(c0, c1, above, row, below, k, level.count);
    const int width = level.width;
    for (std::uint8_t* r : {row, below}) {
        r[0] = r[1];
        if (width & 1) r[width - 2] = r[width - 3];
        r[width - 1] = r[width - 2];
    }
}

// (a * u + b * (255 - u)) / 255, truncating; exact for every sum up to 255 * 255. Every
// intermediate fits 16 bits, which lets the compiler work on twice as many lanes.
LUMORA_KERNEL_BODY std::uint16_t Mix(std::uint16_t a, std::uint16_t b, std::uint16_t u) {
    const auto n = static_cast<std::uint16_t>(a * u + b * (255 - u));
    return static_cast<std::uint16_t>((n + 1 + (n >> 8)) >> 8);
}

LUMORA_KERNEL_BODY void BlendRowBody(const std::uint8_t* __restrict source, const std::uint8_t* __restrict mask,
                                      std::uint8_t* __restrict dest, std::ptrdiff_t count) {
    for (std::ptrdiff_t j = 0; j < count; ++j) {
        const int p = Mix(source[j], dest[j], mask[j]);
        assert(p >= 0 && p <= 255);
        dest[j] = static_cast<std::uint8_t>(p);
    }
}

// A coarse level samples the mask every mask_step units. A step known at compile time (every level
// of a pyramid of up to five levels, luma and chroma) lets the compiler vectorise the sampled loads.
template <int kFixedStep>
LUMORA_KERNEL_BODY void BlendRowSampledBody(const std::uint8_t* __restrict source, const std::uint8_t* __restrict mask,
                                            std::ptrdiff_t mask_step, std::uint8_t* __restrict dest,
                                            std::ptrdiff_t count) {
    const std::ptrdiff_t step = kFixedStep > 0 ? kFixedStep : mask_step;
    for (std::ptrdiff_t j = 0; j < count; ++j) {
        const int p = Mix(source[j], dest[j], mask[j * step]);
        assert(p >= 0 && p <= 255);
        dest[j] = static_cast<std::uint8_t>(p);
    }
}

LUMORA_ROW_KERNEL(BlendRow, BlendRowBody,
                  (const std::uint8_t* __restrict source, const std::uint8_t* __restrict mask,
                   std::uint8_t* __restrict dest, std::ptrdiff_t count),
                  (source, mask, dest, count))
LUMORA_ROW_KERNEL(BlendRowStep2, BlendRowSampledBody<2>,
                  (const std::uint8_t* __restrict source, const std::uint8_t* __restrict mask,
                   std::uint8_t* __restrict dest, std::ptrdiff_t count),
                  (source, mask, 2, dest, count))
LUMORA_ROW_KERNEL(BlendRowStep4, BlendRowSampledBody<4>,
                  (const std::uint8_t* __restrict source, const std::uint8_t* __restrict mask,
                   std::uint8_t* __restrict dest, std::ptrdiff_t count),
                  (source, mask, 4, dest, count))

LUMORA_ROW_KERNEL(BlendRowStep8, BlendRowSampledBody<8>,
                  (const std::uint8_t* __restrict source, const std::uint8_t* __restrict mask,
                   std::uint8_t* __restrict dest, std::ptrdiff_t count),
                  (source, mask, 8, dest, count))
LUMORA_ROW_KERNEL(BlendRowStep16, BlendRowSampledBody<16>,
                  (const std::uint8_t* __restrict source, const std::uint8_t* __restrict mask,
                   std::uint8_t* __restrict dest, std::ptrdiff_t count),
                  (source, mask, 16, dest, count))

void BlendRowAnyStep(const std::uint8_t* __restrict source, const std::uint8_t* __restrict mask,
                     std::ptrdiff_t mask_step, std::uint8_t* __restrict dest, std::ptrdiff_t count) {
    BlendRowSampledBody<0>(source, mask, mask_step, dest, count);
}

// A mask coarser than the level (never built by this program): sample by sample, as the rule reads.
void BlendPointwise(const Image& source, const Image& dest, const Image& mask, int x1, int y1, int x2,
                    int y2, std::int64_t origin_x, std::int64_t origin_y) {
    const int s = dest.scale;
    const int t = mask.scale;
    const int step = 1 << s;
    const std::ptrdiff_t level_stride = dest.stride >> s;
    const std::ptrdiff_t mask_stride = mask.stride >> t;
    for (int y = y1; y < y2; y += step) {
        if ((y >> s) >= (dest.height >> s)) break;
        const std::int64_t my = (std::int64_t{y} >> t) - (origin_y >> t);
        if (my < 0) continue;
        if (my >= (mask.height >> t)) break;
        for (int x = x1; x < x2; x += step) {
            if ((x >> s) >= (dest.width >> s)) break;
            const std::int64_t mx = (std::int64_t{x} >> t) - (origin_x >> t);
            if (mx < 0) continue;
            if (mx >= (mask.width >> t)) break;
            const std::ptrdiff_t at = (y >> s) * level_stride + (x >> s);
            const int p = Mix(source.pixels[at], dest.pixels[at], mask.pixels[my * mask_stride + mx]);
            assert(p >= 0 && p <= 255);
            dest.pixels[at] = static_cast<std::uint8_t>(p);
        }
    }
}

std::int64_t CeilDiv(std::int64_t n, std::int64_t d) { return (n + d - 1) / d; }

}  // namespace

const char* GetFilterError() { return filter_error.text(); }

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

int Expand(const Image* coarse, const Image* fine) {
    const int rows = fine == nullptr ? 0 : std::max(0, fine->height >> fine->scale);
    return ExpandRows(coarse, fine, 0, rows, nullptr);
}

int ExpandRows(const Image* coarse, const Image* fine, int first_row, int end_row, std::uint8_t* scratch) {
    if (coarse == nullptr || fine == nullptr || !SameFrame(*coarse, *fine) ||
        coarse->scale != fine->scale + 1) {
        return Fail();
    }
    const int s = fine->scale;
    const int width = fine->width >> s;
    const int height = fine->height >> s;
    if (first_row < 0 || first_row > end_row || end_row > std::max(0, height)) return Fail();
    const bool whole = first_row == 0 && end_row == std::max(0, height);
    if (!whole && scratch == nullptr) return Fail();
    const int coarse_width = width >> 1;
    const int coarse_height = height >> 1;
    if (coarse_width < 2 || coarse_height < 2 || first_row == end_row) return 1;
    assert(coarse->pixels != nullptr && fine->pixels != nullptr);

    const ExpandLevel level{coarse->pixels, coarse->stride >> (s + 1), coarse_width, coarse_height, width,
                            ((width - 4) >> 1) + 1, CurrentSimdPath()};
    const std::ptrdiff_t fs = fine->stride >> s;
    std::uint8_t* const f = fine->pixels;
    const auto in_band = [&](int row) { return row >= first_row && row < end_row; };

    // Row 0 is the top border, pair p (0 to pairs - 1) rows 2p + 1 and 2p + 2, and the one or two
    // rows after the last pair the bottom border. The borders repeat the nearest pair's row.
    const int pairs = (height - 2) / 2;
    const int last_row = end_row - 1;
    const int first_pair = first_row == 0 ? 0 : std::min((first_row - 1) / 2, pairs - 1);
    const int last_pair = last_row == 0 ? 0 : std::min((last_row - 1) / 2, pairs - 1);

    // Rows of the band's pairs that lie outside the band go to the scratch rows.
    std::uint8_t* const scratch_above = scratch;
    std::uint8_t* const scratch_row = scratch == nullptr ? nullptr : scratch + width;
    std::uint8_t* const scratch_below = scratch == nullptr ? nullptr : scratch + 2 * width;

    // The row above the band's first pair: the provisional top border, or the lower row of the pair
    // before, which depends on the coarse level alone and is worked out once more here (its upper
    // row is thrown away, and the row it reads above is any row: that upper row alone reads it).
    std::uint8_t* above = nullptr;
    if (first_pair == 0) {
        above = in_band(0) ? f : scratch_above;
        for (int x = 0; x < width; ++x) above[x] = level.At(x >> 1, 0);
    } else {
        above = scratch_above;
        ExpandPair(level, first_pair - 1, scratch_below, scratch_row, scratch_above, 0);
    }

    const std::uint8_t* top_pair_row = nullptr;     // row 1, for the top border
    const std::uint8_t* bottom_pair_row = nullptr;  // row 2 x pairs, for the bottom border
    for (int p = first_pair; p <= last_pair; ++p) {
        std::uint8_t* row = in_band(2 * p + 1) ? f + (2 * p + 1) * fs : scratch_row;
        std::uint8_t* below = in_band(2 * p + 2) ? f + (2 * p + 2) * fs : scratch_below;
        // The next pair's rows are fetched for writing while this pair is expanded, when this
        // thread writes them.
        const bool next_in_band = p < last_pair && in_band(2 * p + 4) && row != scratch_row;
        ExpandPair(level, p, above, row, below, next_in_band ? 2 * fs : 0);
        if (p == 0) top_pair_row = row;
        if (p == pairs - 1) bottom_pair_row = below;
        above = below;
    }

    if (in_band(0)) std::memcpy(f, top_pair_row, width);
    for (int r = std::max(first_row, 2 * pairs + 1); r < end_row; ++r) {
        std::memcpy(f + r * fs, bottom_pair_row, width);
    }
    return 1;
}

void MaskRowSpans(const Image& mask, MaskRowSpan* spans) {
    const int width = std::max(0, mask.width >> mask.scale);
    const std::ptrdiff_t stride = mask.stride >> mask.scale;
    for (int y = 0; y < std::max(0, mask.height >> mask.scale); ++y) {
        const std::uint8_t* row = mask.pixels + y * stride;
        MaskRowSpan span{0, 0, 0, 0};
        int first = 0;
        while (first < width && row[first] == 0) ++first;
        if (first < width) {
            int last = width;
            while (row[last - 1] == 0) --last;
            span = {first, first, first, last};
            // The longest run of 255.
            for (int x = first; x < last;) {
                if (row[x] != 255) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < last && row[end] == 255) ++end;
                if (end - x > span.full_end - span.full_begin) {
                    span.full_begin = x;
                    span.full_end = end;
                }
                x = end;
            }
        }
        spans[y] = span;
    }
}

int Blend(const Image* source, const Image* dest, const Image* mask, const Rect* rectangle,
          int origin_x, int origin_y, const MaskRowSpan* spans) {
    if (source == nullptr || dest == nullptr || mask == nullptr || !SameFrame(*source, *dest) ||
        source->scale != dest->scale) {
        return Fail();
    }
    int x1 = 0;
    int y1 = 0;
    int x2 = source->width;
    int y2 = source->height;
    if (rectangle != nullptr) {
        x1 = rectangle->x1;
        y1 = rectangle->y1;
        x2 = rectangle->x2;
        y2 = rectangle->y2;
        assert(x1 >= 0);
        assert(y1 >= 0);
    }
    assert(x2 >= 0);
    assert(y2 >= 0);
    assert(x1 <= dest->width);
    assert(y1 <= dest->height);
    assert(x2 <= dest->width);
    assert(y2 <= dest->height);
    if (x1 >= x2 || y1 >= y2) return 1;

    const int s = dest->scale;
    const int t = mask->scale;
    if (t > s) {
        BlendPointwise(*source, *dest, *mask, x1, y1, x2, y2, origin_x, origin_y);
        return 1;
    }

    // Along a row the level column and the mask column both advance by a fixed step per sample, so
    // the samples that are blended form one run, the same for every row.
    const int step = 1 << s;
    const int level_width = dest->width >> s;
    const int level_height = dest->height >> s;
    const int mask_width = mask->width >> t;
    const int mask_height = mask->height >> t;
    const std::int64_t mask_step = std::int64_t{1} << (s - t);
    const std::int64_t mx0 = (std::int64_t{x1} >> t) - (std::int64_t{origin_x} >> t);
    std::int64_t end = CeilDiv(std::int64_t{x2} - x1, step);
    end = std::min<std::int64_t>(end, level_width - (x1 >> s));
    end = std::min<std::int64_t>(end, mx0 >= mask_width ? 0 : CeilDiv(mask_width - mx0, mask_step));
    const std::int64_t begin = mx0 >= 0 ? 0 : CeilDiv(-mx0, mask_step);
    if (begin >= end) return 1;
    assert(source->pixels != nullptr && dest->pixels != nullptr);

    const std::ptrdiff_t level_stride = dest->stride >> s;
    const std::ptrdiff_t mask_stride = mask->stride >> t;
    const std::int64_t oy = std::int64_t{origin_y} >> t;
    const SimdPath path = CurrentSimdPath();
    const auto blend_row = BlendRowFor(path);
    const auto blend_row_step2 = BlendRowStep2For(path);
    const auto blend_row_step4 = BlendRowStep4For(path);
    const auto blend_row_step8 = BlendRowStep8For(path);
    const auto blend_row_step16 = BlendRowStep16For(path);
    for (int y = y1; y < y2; y += step) {
        const int py = y >> s;
        if (py >= level_height) break;
        const std::int64_t my = (std::int64_t{y} >> t) - oy;
        if (my < 0) continue;
        if (my >= mask_height) break;
        assert(mask->pixels != nullptr);
        const std::ptrdiff_t row_at = py * level_stride + (x1 >> s);
        // Blends the run of samples from..to - 1 of this row.
        const auto blend = [&](std::int64_t from, std::int64_t to) {
            if (from >= to) return;
            const std::ptrdiff_t at = row_at + from;
            const std::uint8_t* mask_row = mask->pixels + (my * mask_stride + mx0 + from * mask_step);
            std::uint8_t* const out = dest->pixels + at;
            switch (mask_step) {
            case 1: blend_row(source->pixels + at, mask_row, out, to - from); break;
            case 2: blend_row_step2(source->pixels + at, mask_row, out, to - from); break;
            case 4: blend_row_step4(source->pixels + at, mask_row, out, to - from); break;
            case 8: blend_row_step8(source->pixels + at, mask_row, out, to - from); break;
            case 16: blend_row_step16(source->pixels + at, mask_row, out, to - from); break;
            default: BlendRowAnyStep(source->pixels + at, mask_row, mask_step, out, to - from); break;
            }
        };
        if (spans == nullptr) {
            blend(begin, end);
            continue;
        }
        // The first sample at or right of mask column `column`, within the run.
        const auto first_at = [&](std::int32_t column) {
            return std::clamp<std::int64_t>(CeilDiv(std::max<std::int64_t>(column - mx0, 0), mask_step), begin, end);
        };
        const MaskRowSpan& span = spans[my];
        const std::int64_t full_begin = first_at(span.full_begin);
        const std::int64_t full_end = first_at(span.full_end);
        blend(first_at(span.nonzero_begin), full_begin);
        if (full_begin < full_end) {
            // Mixing with a weight of 255 gives the source exactly.
            std::memcpy(dest->pixels + row_at + full_begin, source->pixels + row_at + full_begin,
                        static_cast<std::size_t>(full_end - full_begin));
        }
        blend(full_end, first_at(span.nonzero_end));
    }
    return 1;
}

}  // namespace lumora
