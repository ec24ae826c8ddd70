#include "engine/filter.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/filter_internal.h"

namespace lumora {

namespace {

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

}  // namespace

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

}  // namespace lumora
