/*
 * Builds a MaskSet from a resolution map, places it on a pyramid around a fixation point, and
 * counts the bits a placed pyramid keeps. CreateMaskSet makes and crops one mask per level with
 * the mask module. For each level it records the mask's row spans, the map centre in cropped
 * coordinates, and regions whose blocks grow with the level. PlaceMasks moves those regions so the
 * map centre lands on (x, y) and aligns them to each level's grid, and CountBits sums the samples
 * inside them plus the whole coarsest level. Failures set the foveate error text, with the mask
 * module's text as the reason.
 */
#include "engine/mask_set.h"

#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdlib>

#include "engine/filter.h"
#include "engine/foveate_error.h"
#include "engine/mask.h"

namespace lumora {
namespace {

int Fail(const char* text) { return FoveateError().Fail(text); }

// A failure that a failed mask operation caused; `reason` is the mask module's text.
int Fail(const char* text, const char* reason) { return FoveateError().Fail(text, reason); }

// Releases whatever a (possibly half-built) set holds, leaving the error text alone.
void ReleaseMaskSet(MaskSet* set) {
    // Inner arrays are freed only when their outer array exists. calloc left every entry not yet
    // made null, and set->count is set first, so a half-built set frees only what it holds.
    if (set->masks != nullptr) FreeMasks(set->masks, set->count);
    if (set->regions != nullptr) {
        for (int n = 0; n < set->count; ++n) std::free(set->regions[n]);
    }
    if (set->row_spans != nullptr) {
        for (int n = 0; n < set->count; ++n) std::free(set->row_spans[n]);
    }
    std::free(set->row_spans);
    std::free(set->centre_x);
    std::free(set->centre_y);
    std::free(set->regions);
    std::free(set->region_counts);
    *set = MaskSet{};
}

// Level n's block edge in units; grows with the level, saturating far beyond any mask's size.
int BlockSize(int pixels, int level) {
    // A non-positive size gives 0, which FindRegion refuses, so that level gets no regions at all.
    if (pixels <= 0) return 0;
    // Example: 16 pixels at level 3 gives 128. The shift is done in 64 bits and saturates at
    // INT_MAX.
    return static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(pixels) << level, INT_MAX));
}

// Rounds down to the level grid (toward minus infinity) and clips to 0 .. limit.
std::int32_t Align(std::int64_t unit, int scale, std::int32_t limit) {
    // The shifts floor negative units as well: -5 at scale 2 gives -8, which is clipped to 0,
    // while 13 at scale 2 gives 12.
    const std::int64_t aligned = (unit >> scale) * (std::int64_t{1} << scale);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(aligned, 0, limit));
}

int BuildMaskSet(MaskSet* set, const Image* map, int levels, double criterion, int region_width,
                 int region_height, int mask_threshold) {
    // count is set first so that ReleaseMaskSet walks the right number of entries if a later step
    // fails.
    set->count = levels;
    // The copy has scale 0, so masks are made sample for sample whatever scale the map carries.
    const Image scaled_map{map->width, map->height, map->stride, 0, map->pixels};
    if (!CreateMasks(&set->masks, &scaled_map, levels, criterion, mask_threshold)) {
        return Fail("Could not create masks", GetMaskError());
    }
    set->centre_x = static_cast<std::int32_t*>(std::calloc(levels, sizeof(std::int32_t)));
    set->centre_y = static_cast<std::int32_t*>(std::calloc(levels, sizeof(std::int32_t)));
    set->regions = static_cast<Rect**>(std::calloc(levels, sizeof(Rect*)));
    set->region_counts = static_cast<std::int32_t*>(std::calloc(levels, sizeof(std::int32_t)));
    set->row_spans = static_cast<MaskRowSpan**>(std::calloc(levels, sizeof(MaskRowSpan*)));
    if (set->masks == nullptr || set->centre_x == nullptr || set->centre_y == nullptr ||
        set->regions == nullptr || set->region_counts == nullptr || set->row_spans == nullptr) {
        return Fail("Out of memory");
    }

    for (int n = 0; n < levels; ++n) {
        int x, y, w, h;
        if (!CropMask(&set->masks[n], &x, &y, &w, &h)) {
            return Fail("Could not crop masks", GetMaskError());
        }
        // The centre comes from the uncropped map, so that it stays put whatever was cut away.
        set->centre_x[n] = map->width / 2 - x;
        set->centre_y[n] = map->height / 2 - y;
        const Image& mask = set->masks[n];
        // A fully zero mask was cropped to 0 rows, so its row_spans entry stays null.
        const int rows = std::max(0, mask.height >> mask.scale);
        if (rows == 0 || mask.pixels == nullptr) continue;
        set->row_spans[n] = static_cast<MaskRowSpan*>(std::calloc(rows, sizeof(MaskRowSpan)));
        if (set->row_spans[n] == nullptr) return Fail("Out of memory");
        MaskRowSpans(mask, set->row_spans[n]);
    }

    for (int n = 0; n < levels; ++n) {
        const Image& mask = set->masks[n];
        // Blocks double with each level: a region_width of 16 gives 16, 32, 64 and so on units.
        const int block_width = BlockSize(region_width, n);
        const int block_height = BlockSize(region_height, n);
        // Regions are counted first so the list gets its exact size. The same search then fills
        // the list and finds the same regions again, which the asserts check.
        const int count = CountRegions(&mask, block_width, block_height);
        set->region_counts[n] = count;
        if (count == 0) continue;
        set->regions[n] = static_cast<Rect*>(std::calloc(count, sizeof(Rect)));
        if (set->regions[n] == nullptr) return Fail("Out of memory");
        int x = 0, y = 0;
        for (int j = 0; j < count; ++j) {
            Rect& r = set->regions[n][j];
            [[maybe_unused]] const int found = FindRegion(&mask, x, y, block_width, block_height, &r);
            assert(found);
            assert(r.x2 > r.x1);
            assert(r.y2 > r.y1);
            x = r.x2;
            y = r.y1;
        }
    }
    return 1;
}

}  // namespace

int CreateMaskSet(MaskSet* set, const Image* map, int levels, double criterion, int region_width,
                  int region_height, int mask_threshold) {
    // The set's former contents are overwritten, not freed, so a set already in use goes through
    // DestroyMaskSet first. From here on every failure leaves the set empty.
    if (set == nullptr || map == nullptr) return Fail("Invalid parameters");
    *set = MaskSet{};
    if (levels < 1 || levels > kMaxPyramidLevels) return Fail("Invalid 'levels' parameter");
    if (!(criterion > 0.0 && criterion <= 1.0)) return Fail("Invalid 'criterion' parameter");
    // BuildMaskSet has already set the error text, and ReleaseMaskSet leaves that text alone.
    if (!BuildMaskSet(set, map, levels, criterion, region_width, region_height, mask_threshold)) {
        ReleaseMaskSet(set);
        return 0;
    }
    return 1;
}

int DestroyMaskSet(MaskSet* set) {
    if (set == nullptr) return Fail("Invalid parameters");
    // The masks are freed here so that a failure can carry the mask module's reason. They are then
    // nulled so ReleaseMaskSet does not free them a second time.
    if (set->masks != nullptr && !FreeMasks(set->masks, set->count)) {
        return Fail("Could not destroy masks", GetMaskError());
    }
    set->masks = nullptr;
    ReleaseMaskSet(set);
    return 1;
}

int PlaceMasks(Pyramid* pyramid, const MaskSet* set, int x, int y) {
    if (pyramid == nullptr || pyramid->level == nullptr || set == nullptr) {
        return Fail("Invalid parameters");
    }
    // The coarsest pyramid level has no mask and is counted whole in CountBits, so the set needs
    // at least count - 1 masks.
    const int placed_levels = pyramid->count - 1;
    if (placed_levels > set->count) return Fail("Invalid parameters");

    for (int n = 0; n < placed_levels; ++n) {
        const std::int32_t count = set->region_counts[n];
        // Region lists are allocated on a pyramid's first placement and reused afterwards, so
        // later placements need a set with the same region counts.
        if (pyramid->regions[n] == nullptr) {
            // At least one slot, so that a level without regions is marked as placed too and no
            // later call allocates again.
            pyramid->regions[n] = static_cast<Rect*>(std::calloc(std::max(count, 1), sizeof(Rect)));
            if (pyramid->regions[n] == nullptr) return Fail("Out of memory");
            pyramid->region_counts[n] = count;
        } else if (pyramid->region_counts[n] != count) {
            // The lists were sized for another mask set.
            return Fail("Invalid parameters");
        }
    }

    for (int n = 0; n < placed_levels; ++n) {
        const Image& level = pyramid->level[n];
        const int s = level.scale;
        // This offset moves the map centre onto (x, y); it is computed in 64 bits so a far
        // fixation cannot overflow.
        const std::int64_t ox = static_cast<std::int64_t>(x) - set->centre_x[n];
        const std::int64_t oy = static_cast<std::int64_t>(y) - set->centre_y[n];
        const Rect* from = set->regions[n];
        Rect* to = pyramid->regions[n];
        for (int j = 0; j < set->region_counts[n]; ++j) {
            // Example: centre_x 120 and x 300 give ox 180, so a region x1 of 40 becomes 220,
            // aligned to 216 at scale 3. Clipping to the image's full-resolution size can leave a
            // region empty, with x1 equal to x2.
            to[j].x1 = Align(from[j].x1 + ox, s, level.width);
            to[j].y1 = Align(from[j].y1 + oy, s, level.height);
            to[j].x2 = Align(from[j].x2 + ox, s, level.width);
            to[j].y2 = Align(from[j].y2 + oy, s, level.height);
        }
    }
    pyramid->x = x;
    pyramid->y = y;
    return 1;
}

int CountBits(const Pyramid* pyramid, std::int64_t* bits) {
    // *bits starts at 0 even when the call then fails.
    if (bits != nullptr) *bits = 0;
    if (pyramid == nullptr || pyramid->level == nullptr || pyramid->count < 1 || bits == nullptr) {
        return Fail("Invalid parameters");
    }
    // Every level but the coarsest counts only its placed regions, so PlaceMasks has to have run
    // on this pyramid first.
    for (int n = 0; n + 1 < pyramid->count; ++n) {
        if (pyramid->regions[n] == nullptr) return Fail("Invalid parameters");
        const int s = pyramid->level[n].scale;
        for (int j = 0; j < pyramid->region_counts[n]; ++j) {
            const Rect& r = pyramid->regions[n][j];
            // Shifting each edge into level pixels counts the level's samples in the region at one
            // byte each: 0 to 64 by 0 to 32 at scale 2 is 16 x 8 = 128 bytes, or 1024 bits.
            const std::int64_t bytes = static_cast<std::int64_t>((r.y2 >> s) - (r.y1 >> s)) *
                                       ((r.x2 >> s) - (r.x1 >> s));
            assert(bytes >= 0);
            *bits += 8 * bytes;
        }
    }
    // The coarsest level is counted whole; for example, 640 x 480 at scale 4 is 40 x 30 samples,
    // or 9600 bits.
    const Image& coarsest = pyramid->level[pyramid->count - 1];
    const int s = coarsest.scale;
    *bits += 8 * static_cast<std::int64_t>(coarsest.height >> s) * (coarsest.width >> s);
    return 1;
}

}  // namespace lumora
