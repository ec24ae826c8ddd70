#pragma once

// The filter module: the engine's three pixel operations on pyramid levels, in integer arithmetic on
// 8-bit samples. They return 1 for success and 0 after setting the module's own last-error text.
// The pictures the program shows are defined to the byte by these kernels; they allocate nothing.

#include <cstdint>

#include "engine/image.h"

namespace lumora {

// The last-error text of the calling thread's filter operations; "No error" until the first
// failure. Each thread has its own, so operations that run at the same time on different threads
// never write one text together.
const char* GetFilterError();

// Level k (source) into level k + 1 (destination) of the same geometry: 3 x 3 binomial kernel at
// every second sample, a tap past the last row or column repeating that row or column.
int Reduce(const Image* source, const Image* destination);

// Reduce for the destination rows first_row to end_row - 1 only (0 <= first_row <= end_row <= the
// destination level's rows); they come out as Reduce makes them. Bands of rows of one destination
// can be reduced at the same time on different threads.
int ReduceRows(const Image* source, const Image* destination, int first_row, int end_row);

// Level k + 1 (coarse) into level k (fine), overwriting the fine level with an interpolation of the
// coarse one. A coarse level narrower or lower than 2 samples leaves the fine level as it was.
int Expand(const Image* coarse, const Image* fine);

// Expand for the fine rows first_row to end_row - 1 only (0 <= first_row <= end_row <= the fine
// level's rows), which come out as Expand makes them; no other row is written. Expand builds two
// rows at a time and each pair reads the row above it, so a band that cuts a pair or starts below
// the top works those rows out in `scratch`: 3 rows of the fine level (3 x its width bytes) that
// the call overwrites. Only the whole level may go without (a null `scratch`). Bands of rows of
// one fine level can be expanded at the same time on different threads, each with its own scratch.
int ExpandRows(const Image* coarse, const Image* fine, int first_row, int end_row, std::uint8_t* scratch);

// Mixes source into destination (two images of the same dimensions) inside `rectangle` (full-
// resolution units; null for the whole frame), weighted by `mask`, whose pixel (0, 0) lies at
// (origin_x, origin_y): destination = (source * u + destination * (255 - u)) / 255. The mask is
// point-sampled at each level pixel's top-left unit; rows above and columns left of the mask are
// skipped, the first row below or column right of it ends the operation or the row. `spans`, one
// per mask row (MaskRowSpans) or null, lets the columns where the mask is 0 or 255 be skipped or
// copied; the result is the same byte for byte.
int Blend(const Image* source, const Image* dest, const Image* mask, const Rect* rectangle,
          int origin_x, int origin_y, const MaskRowSpan* spans = nullptr);

// Fills spans[0 .. rows - 1] with what each row of the scale-0 `mask` holds (see MaskRowSpan).
void MaskRowSpans(const Image& mask, MaskRowSpan* spans);

}  // namespace lumora
