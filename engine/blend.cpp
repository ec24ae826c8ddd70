/*
 * Blends a source level into a destination level of the same frame through an 8-bit mask: each
 * output sample is the truncated mix of source and destination, weighted by the mask sample out of
 * 255. Coordinates, rectangles and origins are in frame units, and a level or mask at scale k uses
 * width, height and stride shifted right by k. A mask at the level's scale or finer is sampled by
 * row kernels picked per SimdPath. Optional spans from MaskRowSpans, built for the same mask, let
 * Blend skip zero-weight samples and copy full-weight ones; a coarser mask goes sample by sample.
 */
#include "engine/filter.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/filter_internal.h"

namespace lumora {

namespace {

// (a * u + b * (255 - u)) / 255, truncating; exact for every sum up to 255 * 255. Every
// intermediate fits 16 bits, which lets the compiler work on twice as many lanes.
LUMORA_KERNEL_BODY std::uint16_t Mix(std::uint16_t a, std::uint16_t b, std::uint16_t u) {
    const auto n = static_cast<std::uint16_t>(a * u + b * (255 - u));
    // Divides n by 255. With n = 25500 (b = 100, u = 0), n >> 8 is 99 and (25500 + 1 + 99) >> 8 is
    // 100. So weights 0 and 255 return dest and source unchanged, which the span path in Blend
    // relies on.
    return static_cast<std::uint16_t>((n + 1 + (n >> 8)) >> 8);
}

// Mask, source and dest share one index here: the mask is at the level's own scale.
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
    // A kFixedStep of 0 falls back to the runtime mask_step, which is how BlendRowAnyStep uses it.
    const std::ptrdiff_t step = kFixedStep > 0 ? kFixedStep : mask_step;
    for (std::ptrdiff_t j = 0; j < count; ++j) {
        const int p = Mix(source[j], dest[j], mask[j * step]);
        assert(p >= 0 && p <= 255);
        dest[j] = static_cast<std::uint8_t>(p);
    }
}

// The fixed steps 2 to 16 cover mask_step = 2^(s - t) for a mask up to four levels finer than the
// level. Blend looks up each variant for the current SimdPath once, before its row loop.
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
        // Frame row y maps to mask row y >> t, minus the origin shifted the same way. my never
        // falls as y grows, so rows above the mask are skipped and the first row below it ends the
        // loop; columns work alike.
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

// Rounds up. Every call here passes n >= 0 and d > 0, where truncating division floors.
std::int64_t CeilDiv(std::int64_t n, std::int64_t d) { return (n + d - 1) / d; }

}  // namespace

// Fills spans[y] for each mask row at the mask's own scale, so spans needs mask.height >>
// mask.scale entries. Each span holds the range of nonzero samples and, within it, the longest run
// of 255; an all-zero row gets an empty span of zeros.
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
            // The full run starts empty, so a row with no 255 gets nothing copied.
            span = {first, first, first, last};
            // The longest run of 255.
            for (int x = first; x < last;) {
                if (row[x] != 255) {
                    ++x;
                    continue;
                }
                int end = x;
                while (end < last && row[end] == 255) ++end;
                // Only a strictly longer run replaces the kept one, so the leftmost of equal runs
                // stays. For 0 0 255 255 128 255 0, the nonzero range is 2 to 6 and the full run
                // is 2 to 4.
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
    // The rectangle is half-open and in frame units; without one, the whole frame is blended.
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
    // An empty rectangle succeeds without touching dest.
    if (x1 >= x2 || y1 >= y2) return 1;

    const int s = dest->scale;
    const int t = mask->scale;
    // A coarser mask would advance by less than one column per sample, so the run form below does
    // not hold for it.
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
    // A step of 2^s frame units is a whole number of mask units. So sample j of a row sits at
    // level column (x1 >> s) + j and at mask column mx0 + j * mask_step.
    const std::int64_t mx0 = (std::int64_t{x1} >> t) - (std::int64_t{origin_x} >> t);
    // end is the least of three counts: the rectangle's samples, the samples left in the level,
    // and the samples whose mask column stays below mask_width.
    std::int64_t end = CeilDiv(std::int64_t{x2} - x1, step);
    end = std::min<std::int64_t>(end, level_width - (x1 >> s));
    end = std::min<std::int64_t>(end, mx0 >= mask_width ? 0 : CeilDiv(mask_width - mx0, mask_step));
    // With s = 1, t = 0, x1 = 3, x2 = 10, origin_x = 4 and a mask 5 wide: mx0 = -1, end = min(4,
    // 3) = 3 and begin = ceil(1 / 2) = 1. So samples 1 and 2 are blended, at mask columns 1 and 3.
    const std::int64_t begin = mx0 >= 0 ? 0 : CeilDiv(-mx0, mask_step);
    // The run is the same for every row, so an empty run skips them all.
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
            // The mask pointer starts at column mx0 + from * mask_step, which from >= begin keeps
            // at 0 or beyond.
            const std::uint8_t* mask_row = mask->pixels + (my * mask_stride + mx0 + from * mask_step);
            std::uint8_t* const out = dest->pixels + at;
            // mask_step is a power of two, so steps 1 to 16 take the fixed kernels and larger ones
            // take the generic loop.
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
            // The smallest sample index whose mask column reaches `column`, held within the run.
            // With mx0 = -1, mask_step = 2 and column 3, that is ceil(4 / 2) = 2.
            return std::clamp<std::int64_t>(CeilDiv(std::max<std::int64_t>(column - mx0, 0), mask_step), begin, end);
        };
        // spans must come from this same mask and is indexed by mask row.
        const MaskRowSpan& span = spans[my];
        const std::int64_t full_begin = first_at(span.full_begin);
        const std::int64_t full_end = first_at(span.full_end);
        // Samples outside the nonzero range have weight 0, and Mix would return dest unchanged for
        // them, so they are skipped. Only the partial stretches on either side of the full run are
        // mixed.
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
