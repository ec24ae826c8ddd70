#pragma once

#include <cstdint>

namespace lumora {

// One pixel of the X screen read back as the viewer sees it (the root window with everything on
// it), one small image request per read.
class ScreenProbe {
public:
    // Opens the display named by DISPLAY; throws lumora::Failure when there is none.
    ScreenProbe();
    ~ScreenProbe();
    ScreenProbe(const ScreenProbe&) = delete;
    ScreenProbe& operator=(const ScreenProbe&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // The pixel at (x, y) as 0xRRGGBB. Throws lumora::Failure when the server refuses the read.
    uint32_t Read(int x, int y);

private:
    void* display_ = nullptr;  // the Xlib Display, kept out of this header with Xlib's macros
    unsigned long root_ = 0;
    unsigned long masks_[3] = {};  // red, green, blue of the default visual
    int width_ = 0;
    int height_ = 0;
};

}  // namespace lumora
