#pragma once

// The `mask` module: turns a resolution map into one blending mask per pyramid level, crops the
// masks to their non-zero part and finds the rectangular regions that cover them.
//
// Every operation returns 1 for success or 0 for failure; a failure sets the module's last-error
// text of the calling thread, which GetMaskError returns ("No error" until the first failure;
// success never resets it).
// The region search (FindRegion, CountRegions) keeps no error text: 0 simply means "no region".

#include "engine/image.h"

namespace lumora {

const char* GetMaskError();

// Fills sigmas[0..n-1] with the modelled response width of each pyramid level and
// frequencies[0..n-1] with the frequency at which that response falls to `criterion`.
// Requires n >= 2 and 0 < criterion <= 1.
int GetCriticalFrequencies(int n, double* sigmas, double* frequencies, double criterion);

// The value (0..255) of mask `mask_index` at a map sample `grey`; n is the length of the two
// arrays (one more than the number of masks).
int GetBlendingRatio(int mask_index, int grey, int n, const double* sigmas,
                     const double* frequencies, double criterion, int* value);

// Allocates `levels` mask Images of the map's geometry and fills them; mask values not above
// `threshold` become 0. On success *masks owns the array and every mask's pixels (FreeMasks).
int CreateMasks(Image** masks, const Image* map, int levels, double criterion, int threshold);

// Bounding box of the non-zero samples; 0, 0, 0, 0 when every sample is 0.
int GetCropParameters(int width, int height, int stride, const unsigned char* pixels, int* x,
                      int* y, int* w, int* h);

// Copies `rows` rows of `row_length` samples, starting at column x of source row y, into
// consecutive rows of `destination` that lie `destination_stride` bytes apart.
int CopyRegion(const Image* source, int x, int y, int rows, int row_length, int destination_stride,
               unsigned char* destination);

// Replaces the mask by its bounding box (stride rounded up to a multiple of 4) and reports the box
// in the mask's former coordinates. An all-zero mask becomes 0 x 0 with stride 0 and no pixels.
int CropMask(Image* mask, int* x, int* y, int* w, int* h);

// Frees every mask's pixels and the array itself.
int FreeMasks(Image* masks, int count);

// Searches, from block (x, y) onwards in raster order over a grid of block_width x block_height
// blocks anchored at (0, 0), for the first run of non-empty blocks in a block row. Returns 1 with
// the run (clipped to the image) in *region, or 0 when there is none.
int FindRegion(const Image* image, int x, int y, int block_width, int block_height, Rect* region);

// Number of regions FindRegion yields when the search starts at (0, 0) and resumes at (x2, y1)
// of each region found.
int CountRegions(const Image* image, int block_width, int block_height);

}  // namespace lumora
