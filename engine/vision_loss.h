#pragma once

// Full vision loss: the foveate operations that measure and replace a pyramid's coarsest level, so
// that where the masks are 0 the reconstruction shows one uniform value instead of a blurred picture.

#include <cstdint>

#include "engine/foveate.h"

namespace lumora {

// The value used for a coarsest level that has no samples, and the fill when no averaging is done:
// mid-grey luma, neutral chroma.
constexpr int kNeutralSample = 128;

// The mean sample value (truncating) of the coarsest level. A level without samples has no mean;
// it reports kNeutralSample instead of dividing by zero.
int GetCoarsestMean(const Pyramid* pyramid, std::int32_t* mean);

// Writes the low 8 bits of `value` into every sample of the coarsest level.
int FillCoarsest(Pyramid* pyramid, int value);

}  // namespace lumora
