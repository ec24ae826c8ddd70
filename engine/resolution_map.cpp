#include "engine/resolution_map.h"

#include "base/failure.h"

namespace lumora {

ResolutionMap::ResolutionMap(LogFile& log, const std::string& file_name) : log_(log) {
    log_.Print("Reading resolution map...\n");
    // The message names no reason, so the reason goes on the line before it.
    if (!ReadBitmap(&bitmap_, file_name.c_str())) {
        log_.PrintFailureReason("%s: %s\n", file_name.c_str(), GetBitmapError());
        throw Failure("Could not load resolution map image");
    }
    log_.Print("%d X %d, %d bpp\n", bitmap_.width, bitmap_.height, GetBitmapBitsPerPixel(&bitmap_));
    if (bitmap_.width < 1 || bitmap_.height < 1) {
        FreeBitmapPixels(&bitmap_);
        log_.PrintFailureReason("%s: the map is empty (%d x %d pixels)\n", file_name.c_str(), bitmap_.width,
                   bitmap_.height);
        throw Failure("Could not load resolution map image");
    }
    if (bitmap_.format != BitmapFormat::Grey8) {
        FreeBitmapPixels(&bitmap_);
        throw Failure("The resolution map must be an 8 bits per pixel greyscale image.");
    }
}

ResolutionMap::~ResolutionMap() {
    if (bitmap_.pixels != nullptr && !FreeBitmapPixels(&bitmap_)) {
        log_.Print("Could not destroy bitmap\n");
    }
}

void ResolutionMap::Release() {
    if (bitmap_.pixels != nullptr && !FreeBitmapPixels(&bitmap_)) {
        throw Failure("Could not destroy bitmap");
    }
}

}  // namespace lumora
