#pragma once

#include <string>

#include "base/log_file.h"
#include "files/bmp.h"

namespace lumora {

// The resolution map: an 8-bit greyscale bitmap whose grey level says how much detail survives at
// each point around the fixation (255 full detail, 0 only the coarsest level). It is read from an
// 8-bit BMP file or an 8-bit grey PNG file, which give the same samples.
class ResolutionMap {
public:
    // Reads the file, reporting its size on `log`. Throws "Could not load resolution map image" for a
    // file that can't be read or holds no pixels, or, for a colour file (24 or 32 bits per pixel),
    // "The resolution map must be an 8 bits per pixel greyscale image."; the line before the
    // message names the file and the reason, and, where the file's format is wrong, the format a
    // map must have.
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

// Checks the map file's header alone, quietly, so that a map that can't be used is reported before
// the long work that comes ahead of the map's turn (loading the movie). A usable header returns at
// once; otherwise the file is read as a ResolutionMap is, which prints the same lines and throws the
// same message as the map's own turn would have.
void CheckResolutionMapFile(LogFile& log, const std::string& file_name);

}  // namespace lumora
