/*
 * Reads single pixels of the X root window. The constructor opens the display named by DISPLAY,
 * installs a process-wide error handler that only counts errors, and keeps the root window, its
 * size and the default visual's colour masks. Read asks the server for a 1 x 1 image and treats a
 * null image, or a rise in the error count during the call, as a refusal. It then scales each
 * masked channel to 8 bits and packs them as 0xRRGGBB. The error count is one global shared by
 * every instance.
 */
#include "tools/latency/screen_probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include "base/failure.h"

namespace lumora {
namespace {

// Xlib's own handler ends the program on any protocol error; a refused read is to be reported
// instead.
int refused_requests = 0;

int NoteError(Display*, XErrorEvent*) {
    // Returning 0 lets Xlib go on after the error; the counter's rise is all that Read sees of it.
    ++refused_requests;
    return 0;
}

Display* AsDisplay(void* display) { return static_cast<Display*>(display); }

// A channel of a pixel scaled to 8 bits through its mask.
uint32_t Channel(unsigned long pixel, unsigned long mask) {
    // A zero mask would make the shift loop below run forever, so it reads as 0.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long top = mask >> shift;
    // top is the field's largest value, so a full field maps to 255. For example, mask 0xF800
    // gives shift 11 and top 31, and a field of 16 becomes 16 × 255 / 31 = 131.
    return static_cast<uint32_t>(((pixel & mask) >> shift) * 255 / top);
}

}  // namespace

ScreenProbe::ScreenProbe() {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0') throw Failure("no X display: DISPLAY is not set");
    Display* display = XOpenDisplay(name);
    if (display == nullptr) throw Failure(std::string("no X display: cannot open ") + name);
    display_ = display;
    XSetErrorHandler(NoteError);
    const int screen = DefaultScreen(display);
    root_ = RootWindow(display, screen);
    width_ = DisplayWidth(display, screen);
    height_ = DisplayHeight(display, screen);
    const Visual* visual = DefaultVisual(display, screen);
    masks_[0] = visual->red_mask;
    masks_[1] = visual->green_mask;
    masks_[2] = visual->blue_mask;
}

ScreenProbe::~ScreenProbe() { XCloseDisplay(AsDisplay(display_)); }

uint32_t ScreenProbe::Read(int x, int y) {
    const int refused_before = refused_requests;
    XImage* image = XGetImage(AsDisplay(display_), root_, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr || refused_requests != refused_before) {
        if (image != nullptr) XDestroyImage(image);
        throw Failure("the X server refused to give the pixel at " + std::to_string(x) + ", " + std::to_string(y));
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return Channel(pixel, masks_[0]) << 16 | Channel(pixel, masks_[1]) << 8 | Channel(pixel, masks_[2]);
}

}  // namespace lumora
