/*
 * Builds the resolution-map masks once for the run, optionally writes each one to a bitmap, and
 * frees them exactly once. held_ records whether the set is owned, so Release and the destructor
 * free it at most once; Release throws on failure, while the destructor only logs.
 */
#include "engine/mask_set_holder.h"

#include <cstdio>

#include "base/failure.h"
#include "engine/foveate_failure.h"

namespace lumora {

MaskSetHolder::MaskSetHolder(LogFile& log, const MaskSettings& settings, const Bitmap& map)
    : log_(log) {
    log_.Print("Creating resolution map masks...\n");
    // Wraps the map as a scale-0 image that borrows the bitmap's pixels.
    const Image image{map.width, map.height, map.stride, 0, map.pixels};
    // One mask per level but the coarsest; a count below 1 (down to INT32_MIN, where subtracting
    // would overflow) is passed on as 0 for the mask module to refuse.
    const int mask_levels = settings.pyramid_levels >= 1 ? settings.pyramid_levels - 1 : 0;
    if (!CreateMaskSet(&set_, &image, mask_levels, settings.criterion,
                       settings.region_width, settings.region_height, settings.mask_threshold)) {
        ThrowFoveateFailure(log_);
    }
    held_ = true;
    if (!settings.save_masks) return;
    try {
        SaveMasks();
    } catch (...) {
        DestroyMaskSet(&set_);
        held_ = false;
        throw;
    }
}

void MaskSetHolder::SaveMasks() {
    for (int n = 0; n < set_.count; ++n) {
        const Image& mask = set_.masks[n];
        const Bitmap bitmap{mask.width, mask.height, mask.stride, mask.pixels, BitmapFormat::Grey8};
        char name[32];
        std::snprintf(name, sizeof name, "mask%02d.bmp", n);
        log_.Print("Writing %s\n", name);
        if (!WriteBitmap(&bitmap, name)) throw Failure("Could not save mask bitmap");
        // The product is taken in 64 bits so it cannot overflow.
        if (static_cast<long long>(mask.width) * mask.height == 0) {
            log_.Print("Zero dimension image.  Removing %s\n", name);
            std::remove(name);
        }
    }
}

MaskSetHolder::~MaskSetHolder() {
    if (held_ && !DestroyMaskSet(&set_)) PrintFoveateFailure(log_);
}

void MaskSetHolder::Release() {
    if (!held_) return;
    // held_ is cleared first, so the destructor never destroys the set again, even when this
    // throws.
    held_ = false;
    if (!DestroyMaskSet(&set_)) ThrowFoveateFailure(log_);
}

}  // namespace lumora
