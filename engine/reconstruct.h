#pragma once

#include "engine/foveate.h"
#include "engine/mask_set.h"

namespace lumora {

// Rebuilds the output pyramid from the source pyramid's coarsest level upward: each level is the
// expanded coarser output, with the source level blended in where its mask, placed by the last
// PlaceMasks on `source`, asks for it. Output level 0 then holds the foveated plane. The source
// pyramid is only read, so its levels stay valid for the next frame.
int Reconstruct(const Pyramid* source, const MaskSet* set, Pyramid* output);

}  // namespace lumora
