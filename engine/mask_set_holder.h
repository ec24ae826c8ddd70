#pragma once

#include "base/log_file.h"
#include "engine/mask_set.h"
#include "files/bmp.h"

namespace lumora {

// The settings the blending masks are made with.
struct MaskSettings {
    int pyramid_levels = 5;  // one mask per level but the coarsest
    double criterion = 0.5;
    int region_width = 16;
    int region_height = 32;
    int mask_threshold = 0;
    bool save_masks = false;  // write "mask%02d.bmp" into the current directory
};

// Owns the MaskSet made from the resolution map for the whole run.
class MaskSetHolder {
public:
    // Builds the masks (throwing the foveate module's text on failure, the mask module's reason on
    // the line before when the masks themselves could not be made) and, with save_masks, writes
    // each as "mask%02d.bmp"; a mask without pixels is written, announced and removed. A failed
    // write throws "Could not save mask bitmap".
    MaskSetHolder(LogFile& log, const MaskSettings& settings, const Bitmap& map);
    ~MaskSetHolder();
    MaskSetHolder(const MaskSetHolder&) = delete;
    MaskSetHolder& operator=(const MaskSetHolder&) = delete;

    // Destroys the masks; throws the foveate module's text when that fails, with its reason.
    void Release();

    const MaskSet& set() const { return set_; }

private:
    void SaveMasks();

    LogFile& log_;
    MaskSet set_{};
    bool held_ = false;
};

}  // namespace lumora
