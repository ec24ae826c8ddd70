#pragma once

#include <string>

#include "base/log_file.h"
#include "files/bmp.h"

namespace lumora {

// The resolution map: an 8-bit greyscale bitmap whose grey level says how much detail survives at
// each point around the fixation (255 full detail, 0 only the coarsest level).
class ResolutionMap {
public:
    // Reads the file, reporting its size on `log`. Throws "Could not load resolution map image" for a
    // file that can't be read or holds no pixels (the reason printed on the line before), or,
    // for a 24- or 32-bit file, "The resolution map must be an 8 bits per pixel greyscale image.".
    ResolutionMap(LogFile& log, const std::string& file_name);
    ~ResolutionMap();
    ResolutionMap(const ResolutionMap&) = delete;
    ResolutionMap& operator=(const ResolutionMap&) = delete;

    // Frees the map's pixels; throws "Could not destroy bitmap" when that fails.
    void Release();

    const Bitmap& bitmap() const { return bitmap_; }

private:
    LogFile& log_;
    Bitmap bitmap_;
};

}  // namespace lumora
