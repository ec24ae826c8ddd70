/*
 * Wraps a zero-filled pixel block, owned here, in a display surface: the constructor sizes and
 * allocates the block before asking the display layer for the surface, and Release or the
 * destructor hands the surface back before the block may be freed.
 */
#include "display/offscreen_surface.h"

#include <climits>
#include <cstdio>
#include <new>

#include "base/failure.h"
#include "display/display.h"

namespace lumora {

// VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
OffscreenSurface::OffscreenSurface(int controller, int width, int height, int bits_per_pixel,
                                   VexelPixelFormat pixel_format)
    : controller_(controller), width_(width), height_(height), pixel_format_(pixel_format) {
    const long long pitch = PaddedPitch(bits_per_pixel, width);
    if (width <= 0 || height <= 0 || pitch <= 0) throw Failure("Could not create surface");
    // The display layer takes the pitch as an int, so a pitch beyond INT_MAX is refused before
    // anything is allocated.
    if (pitch > INT_MAX) throw Failure("Memory allocation error");
    pitch_ = static_cast<int>(pitch);
    const std::size_t size = static_cast<std::size_t>(pitch) * static_cast<std::size_t>(height);
    pixels_.reset(new (std::nothrow) std::uint8_t[size]());
    if (!pixels_) throw Failure("Memory allocation error");
    if (!CreateOffscreenSurface(controller_, &surface_, width_, height_, pitch_, pixel_format_, pixels_.get())) {
        // Nulled so the destructor does not try to release a surface that was never made.
        surface_ = nullptr;
        throw Failure(GetDisplayError());
    }
}

void OffscreenSurface::Release() {
    if (surface_ == nullptr) return;
    if (!ReleaseSurface(controller_, surface_)) throw Failure(GetDisplayError());
    surface_ = nullptr;
    // The pixels are freed only once the surface over them is gone.
    pixels_.reset();
}

OffscreenSurface::~OffscreenSurface() {
    if (surface_ != nullptr && !ReleaseSurface(controller_, surface_)) std::printf("%s\n", GetDisplayError());
}

}  // namespace lumora
