#pragma once

#include <cstdint>
#include <memory>

#include "display/pixel_format.h"
#include "display/surface.h"

namespace lumora {

// The movie-sized surface each frame is converted into, in the screen's own layout, then
// stretched onto the back buffer. Its rows are padded to 4 bytes; the pixels start out zero, so
// the padding saved with a frame is never stray memory.
class OffscreenSurface {
public:
    // VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
    // Throws "Memory allocation error", or the display layer's text when the surface is refused.
    OffscreenSurface(int controller, int width, int height, int bits_per_pixel, VexelPixelFormat pixel_format);
    // Releases the surface if Release was not called; a failure is printed, not thrown.
    ~OffscreenSurface();
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    // Throws the display layer's text when the surface cannot be released.
    void Release();

    std::uint8_t* pixels() { return pixels_.get(); }
    const std::uint8_t* pixels() const { return pixels_.get(); }
    int pitch() const { return pitch_; }
    int width() const { return width_; }
    int height() const { return height_; }
    VexelPixelFormat pixel_format() const { return pixel_format_; }
    int controller() const { return controller_; }
    const DisplaySurface* surface() const { return surface_; }

private:
    std::unique_ptr<std::uint8_t[]> pixels_;
    DisplaySurface* surface_ = nullptr;
    int pitch_ = 0;
    int controller_;
    int width_;
    int height_;
    VexelPixelFormat pixel_format_;
};

}  // namespace lumora
