/*
 * Builds, frees and refreshes pyramids. CreatePyramid allocates the level records and coarser
 * buffers with std::calloc, DestroyPyramid hands them back with std::free, and SetPyramidBase
 * repoints level 0 at a new frame's pixels. ReducePyramid and ReducePyramidRows rebuild coarser
 * levels through the filter's ReduceRows. Level k - 1 must be complete before rows of level k are
 * reduced, an order that ReducePyramid keeps by going up one level at a time.
 */
#include "engine/foveate.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/filter.h"
#include "engine/foveate_error.h"

namespace lumora {

namespace {

int Fail(const char* text) { return FoveateError().Fail(text); }

// A failure that a failed filter operation caused; `reason` is the filter's text.
int Fail(const char* text, const char* reason) { return FoveateError().Fail(text, reason); }

// Bytes of a level's pixel array; a size that shifts to 0 gives 0.
std::size_t LevelBytes(const Image& image) {
    // Row bytes come from the stride, padding included; height 1080 and stride 1920 at scale 2
    // give 270 rows of 480 bytes.
    const std::int32_t rows = image.height >> image.scale;
    const std::int32_t row_bytes = image.stride >> image.scale;
    if (rows <= 0 || row_bytes <= 0) return 0;
    return static_cast<std::size_t>(rows) * static_cast<std::size_t>(row_bytes);
}

}  // namespace

int CreatePyramid(Pyramid* pyramid, const Image* base, int levels) {
    if (pyramid == nullptr || base == nullptr) return Fail("Invalid parameters");
    if (levels < 1 || levels > kMaxPyramidLevels) return Fail("Invalid 'levels' parameter");

    *pyramid = Pyramid{};
    // If an allocation fails, the record keeps whatever was allocated, with count still 0, and
    // DestroyPyramid can release it.
    pyramid->level = static_cast<Image*>(std::calloc(levels, sizeof(Image)));
    pyramid->regions = static_cast<Rect**>(std::calloc(levels, sizeof(Rect*)));
    pyramid->region_counts = static_cast<std::int32_t*>(std::calloc(levels, sizeof(std::int32_t)));
    if (pyramid->level == nullptr || pyramid->regions == nullptr || pyramid->region_counts == nullptr) {
        return Fail("Out of memory");
    }

    pyramid->count = levels;
    pyramid->x = base->width / 2;
    pyramid->y = base->height / 2;

    for (int k = 0; k < levels; ++k) {
        Image& level = pyramid->level[k];
        // Every level keeps the full-resolution geometry and raises only the scale; a chroma base
        // at scale 1 gives levels at scales 1, 2, 3 and so on.
        level = Image{base->width, base->height, base->stride, base->scale + k, nullptr};
        if (k == 0) {
            level.pixels = base->pixels;
            continue;
        }
        // An empty level still gets a (one-byte) buffer, so that every level other than a borrowed
        // base has a valid pointer even when it has no pixels.
        const std::size_t bytes = LevelBytes(level);
        level.pixels = static_cast<std::uint8_t*>(std::calloc(bytes > 0 ? bytes : 1, 1));
        if (level.pixels == nullptr) return Fail("Out of memory");
    }
    return 1;
}

int DestroyPyramid(Pyramid* pyramid) {
    if (pyramid == nullptr) return Fail("Invalid parameters");
    if (pyramid->level != nullptr) {
        // Starts at 1 because level 0's pixels are borrowed; later levels that were never reached
        // are still null from calloc.
        for (int k = 1; k < pyramid->count; ++k) std::free(pyramid->level[k].pixels);
    }
    if (pyramid->regions != nullptr) {
        for (int k = 0; k < pyramid->count; ++k) std::free(pyramid->regions[k]);
    }
    std::free(pyramid->level);
    std::free(pyramid->regions);
    std::free(pyramid->region_counts);
    *pyramid = Pyramid{};
    return 1;
}

int SetPyramidBase(Pyramid* pyramid, std::uint8_t* pixels) {
    if (pyramid == nullptr || pyramid->level == nullptr || pixels == nullptr) {
        return Fail("Invalid parameters");
    }
    pyramid->level[0].pixels = pixels;
    return 1;
}

int ReducePyramid(Pyramid* pyramid) {
    if (pyramid == nullptr) return Fail("Invalid parameters");
    for (int k = 1; k < pyramid->count; ++k) {
        const Image& d = pyramid->level[k];
        // The std::max keeps the row count from going below zero, so a level with no rows reduces
        // an empty band.
        if (!ReducePyramidRows(pyramid, k, 0, std::max(0, d.height >> d.scale))) return 0;
    }
    return 1;
}

int ReducePyramidRows(Pyramid* pyramid, int level, int first_row, int end_row) {
    if (pyramid == nullptr || pyramid->level == nullptr || level < 1 || level >= pyramid->count) {
        return Fail("Invalid parameters");
    }
    const Image& s = pyramid->level[level - 1];
    const Image& d = pyramid->level[level];
    // Uses the same bound that ReducePyramid passes, so the widest band allowed is the whole
    // level.
    if (first_row < 0 || first_row > end_row || end_row > std::max(0, d.height >> d.scale)) {
        return Fail("Invalid parameters");
    }
    // Holds because CreatePyramid gives level k the base scale plus k.
    assert(d.scale == s.scale + 1);
    if (!ReduceRows(&s, &d, first_row, end_row)) {
        // The filter's own text becomes the reason, which GetFoveateErrorReason returns.
        return Fail("Could not reduce the image", GetFilterError());
    }
    return 1;
}

}  // namespace lumora
