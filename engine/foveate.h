#pragma once

// The foveate module: image planes held as multi-resolution pyramids (Image and Rect: image.h).
//
// A chroma plane of a 4:2:0 frame is a pyramid whose level 0 already has scale 1, so masks, regions
// and fixation points made for luma serve chroma unchanged.
//
// Operations return 1 for success and 0 for failure; a failure sets the module's last-error text,
// which success never resets. The text is kept per thread: the operations that work on bands of rows
// run on several threads at once, and a failure on one of them must not overwrite what another
// reads. Whoever spreads work over threads carries a worker's text back to the caller's thread.

#include <cstdint>

#include "engine/image.h"

namespace lumora {

// Levels 0 (finest) to count - 1 of one plane. Level 0's pixels are borrowed (a movie plane or an
// output plane owned elsewhere); everything else is owned. x, y is the fixation point of the last
// mask placement; regions[n] holds region_counts[n] rectangles of level n placed there (only the
// first count - 1 entries are used: the coarsest level has no mask), empty until the first placement.
// Owned buffers come from std::calloc and go back through std::free (DestroyPyramid).
struct Pyramid {
    std::int32_t count;
    Image* level;
    std::int32_t x;
    std::int32_t y;
    Rect** regions;
    std::int32_t* region_counts;
};

constexpr int kMaxPyramidLevels = 16;

// The module's last-error text on the calling thread; "No error" until the first failure there.
const char* GetFoveateError();

// When that failure reports a failure of the filter or the mask module beneath (a Reduce under
// "Could not reduce the image", CreateMasks under "Could not create masks"), that module's text,
// the reason a message shows on the line before the module's own; otherwise empty.
const char* GetFoveateErrorReason();

// Fills a zeroed or uninitialised pyramid with `levels` levels over `base` (geometry, scale and the
// borrowed level-0 pixels). Levels 1 and above get zero-filled buffers of their own; a level whose
// size shifts to 0 has no pixels. The fixation point starts at the centre of the base frame.
int CreatePyramid(Pyramid* pyramid, const Image* base, int levels);

// Frees what the pyramid owns (never level 0's pixels) and zeroes the record.
int DestroyPyramid(Pyramid* pyramid);

// Points level 0 at new pixels; nothing else changes.
int SetPyramidBase(Pyramid* pyramid, std::uint8_t* pixels);

// Recomputes levels 1 to count - 1 from level 0, each from the one just computed.
int ReducePyramid(Pyramid* pyramid);

// Recomputes rows first_row to end_row - 1 of level `level` (1 to count - 1) from level - 1, which
// must be complete. Bands of rows of one level can be reduced at the same time on different threads.
int ReducePyramidRows(Pyramid* pyramid, int level, int first_row, int end_row);

}  // namespace lumora
