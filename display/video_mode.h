#pragma once

#include "base/log_file.h"
#include "display/pixel_format.h"

namespace lumora {

// The screen in full-screen mode for the length of a run. Construction picks the controller,
// switches it to the requested mode, falling back to 32 and then 24 bits per pixel, and reports
// each step on the console and in the log. Afterwards mode() holds what the screen runs at.
class VideoMode {
public:
    // Reads the requested size, depth and controller; a fall-back writes the depth it tries into
    // video_bpp. Throws "Invalid video_bpp value" for a depth other than 8, 24 or 32, otherwise the
    // display layer's text of what failed.
    VideoMode(LogFile& log, int video_width, int video_height, int& video_bpp, int video_controller);
    // Puts the desktop back if Release was not called; a failure is printed, not thrown.
    ~VideoMode();
    VideoMode(const VideoMode&) = delete;
    VideoMode& operator=(const VideoMode&) = delete;

    // Clears both buffers to black and gives the screen back to the desktop. Throws the display
    // layer's text when a step fails.
    void Release();

    const DisplayMode& mode() const { return mode_; }
    int controller() const { return controller_; }

private:
    DisplayMode mode_;
    int controller_;
    bool held_ = false;
};

}  // namespace lumora
