#pragma once

// The filter module: the engine's three pixel operations on pyramid levels, in integer arithmetic on
// 8-bit samples. They return 1 for success and 0 after setting the module's own last-error text.
// The pictures the program shows are defined to the byte by these kernels; they allocate nothing.

#include "engine/foveate.h"

namespace lumora {

// The module's last-error text; "No error" until the first failure.
const char* GetFilterError();

// Level k (source) into level k + 1 (destination) of the same geometry: 3 x 3 binomial kernel at
// every second sample, a tap past the last row or column repeating that row or column.
int Reduce(const Image* source, const Image* destination);

// Level k + 1 (coarse) into level k (fine), overwriting the fine level with an interpolation of the
// coarse one. A coarse level narrower or lower than 2 samples leaves the fine level as it was.
int Expand(const Image* coarse, const Image* fine);

// Mixes source into destination (two images of the same dimensions) inside `rectangle` (full-
// resolution units; null for the whole frame), weighted by `mask`, whose pixel (0, 0) lies at
// (origin_x, origin_y): destination = (source * u + destination * (255 - u)) / 255. The mask is
// point-sampled at each level pixel's top-left unit; rows above and columns left of the mask are
// skipped, the first row below or column right of it ends the operation or the row.
int Blend(const Image* source, const Image* dest, const Image* mask, const Rect* rectangle,
          int origin_x, int origin_y);

}  // namespace lumora
