/*
 * Puts a display controller into a full-screen video mode and later gives it back to the desktop.
 * The constructor maps the depth to a pixel layout, enumerates and initialises the controller,
 * then tries the requested mode and the fall-back depths, and sets held_ only once a mode is set.
 * Release and the destructor both clear the two pages to black and restore the desktop. held_
 * makes whichever runs second do nothing. Release throws on a failed step, while the destructor
 * prints it.
 */
#include "display/video_mode.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "base/failure.h"
#include "display/display.h"
#include "display/surface.h"

namespace lumora {

VideoMode::VideoMode(LogFile& log, int video_width, int video_height, int& video_bpp, int video_controller)
    : controller_(video_controller) {
    mode_.width = video_width;
    mode_.height = video_height;
    mode_.bits_per_pixel = video_bpp;
    // Only a first value (the screen's own pitch replaces it), kept within range for any request.
    mode_.pitch = static_cast<std::int32_t>(std::clamp<long long>(PaddedPitch(video_bpp, video_width), INT32_MIN, INT32_MAX));
    mode_.refresh_rate = 0;
    // VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
    switch (video_bpp) {
        case 8:
            mode_.pixel_format = VexelPixelFormat::Grey8;
            break;
        case 24:
            mode_.pixel_format = VexelPixelFormat::Bgr24;
            break;
        case 32:
            mode_.pixel_format = VexelPixelFormat::Xbgr32;
            break;
        default:
            throw Failure("Invalid video_bpp value");
    }

    if (!EnumerateDisplayDevices()) throw Failure(GetDisplayError());
    log.Print("Detected %d video controllers\n", GetDisplayDeviceCount());
    if (!InitDisplayDevice(controller_)) throw Failure(GetDisplayError());
    const char* info = GetDisplayDeviceInfo(controller_);
    log.Print("Using video controller %d:\n%s\n", controller_, info != nullptr ? info : "No device information available");

    log.Print("Setting video mode to %d x %d x %d bpp...\n", mode_.width, mode_.height, mode_.bits_per_pixel);
    bool set = SetVideoMode(controller_, &mode_, 2) != 0;
    // A failed 8-bit request tries 32 and then 24, and a failed 32-bit one tries 32 again before
    // 24. video_bpp is written before each attempt, so after the throw below it reads 24.
    for (int fallback_bits : {32, 24}) {
        if (set) break;
        video_bpp = fallback_bits;
        mode_.bits_per_pixel = fallback_bits;
        log.Print("Failed.\nTrying video mode %d x %d x %d bpp...\n", mode_.width, mode_.height, fallback_bits);
        set = SetVideoMode(controller_, &mode_, 2) != 0;
    }
    if (!set) throw Failure(GetDisplayError());
    held_ = true;
}

void VideoMode::Release() {
    if (!held_) return;
    // Clearing, flipping and clearing again blackens both pages. The first failure stops the chain
    // and leaves held_ set, so the destructor tries once more.
    if (!ClearBackBuffer(controller_, 0) || !FlipPages(controller_) || !ClearBackBuffer(controller_, 0) ||
        !RestoreVideoMode(controller_)) {
        throw Failure(GetDisplayError());
    }
    held_ = false;
}

VideoMode::~VideoMode() {
    if (!held_) return;
    held_ = false;
    if (!ClearBackBuffer(controller_, 0) || !FlipPages(controller_) || !ClearBackBuffer(controller_, 0)) {
        std::printf("%s\n", GetDisplayError());
    }
    // The desktop comes back even when the screen could not be cleared.
    if (!RestoreVideoMode(controller_)) std::printf("%s\n", GetDisplayError());
}

}  // namespace lumora
