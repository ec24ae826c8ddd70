/*
 * Measures and overwrites a pyramid's last, coarsest level; both functions find it the same way
 * and treat a level with no size or no pixels as having nothing to read or write. Failures return
 * what FoveateError's Fail gives; success returns 1.
 */
#include "engine/vision_loss.h"

#include <cstddef>
#include <cstring>

#include "engine/foveate_error.h"

namespace lumora {
namespace {

int Fail(const char* text) { return FoveateError().Fail(text); }

bool HasCoarsestLevel(const Pyramid* pyramid) {
    return pyramid != nullptr && pyramid->count >= 1 && pyramid->level != nullptr;
}

struct LevelShape {
    int width;
    int height;
    int stride;
};

// Width, height and stride are shifted right by the level's scale; width 640 and stride 640 at
// scale 3 give an 80-sample row with rows 80 bytes apart.
LevelShape ShapeOf(const Image& level) {
    return {level.width >> level.scale, level.height >> level.scale, level.stride >> level.scale};
}

}  // namespace

int GetCoarsestMean(const Pyramid* pyramid, std::int32_t* mean) {
    // The output is zeroed first, so a non-null mean reads 0 even when the parameters fail.
    if (mean != nullptr) *mean = 0;
    if (!HasCoarsestLevel(pyramid) || mean == nullptr) return Fail("Invalid parameters");
    const Image& level = pyramid->level[pyramid->count - 1];
    const LevelShape shape = ShapeOf(level);
    if (shape.width <= 0 || shape.height <= 0 || level.pixels == nullptr) {
        *mean = kNeutralSample;
        return 1;
    }
    // A 64-bit total cannot wrap, however large the level.
    std::uint64_t total = 0;
    for (int y = 0; y < shape.height; ++y) {
        // Rows lie stride bytes apart, and bytes past width in each row are left out of the total.
        const std::uint8_t* row = level.pixels + static_cast<std::size_t>(y) * shape.stride;
        for (int x = 0; x < shape.width; ++x) total += row[x];
    }
    const std::uint64_t samples =
        static_cast<std::uint64_t>(shape.height) * static_cast<std::uint64_t>(shape.width);
    *mean = static_cast<std::int32_t>(total / samples);
    return 1;
}

int FillCoarsest(Pyramid* pyramid, int value) {
    if (!HasCoarsestLevel(pyramid)) return Fail("Invalid parameters");
    const Image& level = pyramid->level[pyramid->count - 1];
    const LevelShape shape = ShapeOf(level);
    if (shape.width <= 0 || shape.height <= 0 || level.pixels == nullptr) return 1;
    // Only the low byte is kept, so a value of 300 fills with 44.
    const auto sample = static_cast<std::uint8_t>(value & 0xFF);
    for (int y = 0; y < shape.height; ++y) {
        std::memset(level.pixels + static_cast<std::size_t>(y) * shape.stride, sample,
                    static_cast<std::size_t>(shape.width));
    }
    return 1;
}

}  // namespace lumora
