#pragma once

#include <cstdint>

#include "engine/foveate.h"
#include "engine/mask_set.h"

namespace lumora {

// Rebuilds the output pyramid from the source pyramid's coarsest level upward: each level is the
// expanded coarser output, with the source level blended in where its mask, placed by the last
// PlaceMasks on `source`, asks for it. Output level 0 then holds the foveated plane. The source
// pyramid is only read, so its levels stay valid for the next frame.
int Reconstruct(const Pyramid* source, const MaskSet* set, Pyramid* output);

// Reconstruct, but only down to output level `lowest_level` (0 to count - 1): the levels below it
// are left as they are, for making them in bands later (see ReconstructRows).
int ReconstructDownTo(const Pyramid* source, const MaskSet* set, Pyramid* output, int lowest_level);

// Reconstruct in steps, for spreading it over threads: ReconstructCoarsest first, then for each
// level from count - 2 down to 0 ReconstructRows over all of its rows, in as many bands as wanted.
// Each level reads the whole of the coarser one, so a level's bands may run at the same time, but
// only once every band of the coarser level is done.

// Checks the pyramids as Reconstruct does, then copies the coarsest level and the fixation point
// from source to output.
int ReconstructCoarsest(const Pyramid* source, const MaskSet* set, Pyramid* output);

// Rebuilds rows first_row to end_row - 1 of output level `level` (0 to count - 2): the coarser
// output level expanded into them, the source level blended in inside the placed regions. `scratch`
// is ExpandRows' (3 rows of the level), null only for the whole level.
int ReconstructRows(const Pyramid* source, const MaskSet* set, Pyramid* output, int level, int first_row,
                    int end_row, std::uint8_t* scratch);

}  // namespace lumora
