#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "display/pixel_format.h"
#include "display/surface.h"
#include "platform/cursor_access.h"

namespace lumora {

// One screen as a backend lists it: the driver's name, a description, and the screen's rectangle
// on the desktop.
struct ScreenDescription {
    std::string driver_name;
    std::string description;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// What a screen became after a mode switch.
struct ScreenModeResult {
    int width = 0;
    int height = 0;
    SurfacePixelFormat format;
    // In Hz; 0 when the screen does not say (SDL under Xvfb, for one). Where the presents wait for
    // the refresh, the frame loop takes its refresh period from it.
    int refresh_rate = 0;
};

// The few things that differ between a real screen and an in-memory one. The display layer keeps
// the controller table, the checks, the error texts, the back buffer and all drawing; a backend
// lists screens, switches one to a mode, shows a finished back buffer, and hands out the cursor
// and the key events, and shows the error box. The cursor position is in desktop pixels; on a screen in a mode whose pixels
// are scaled to fit, a position inside it is in the mode's pixels plus the screen's origin.
class DisplayBackend : public CursorAccess {
public:
    // "sdl" or "headless".
    virtual const char* Name() const = 0;

    // Starts the backend's connection to the screens; false when there is none to be had.
    virtual bool Start() = 0;
    virtual bool ListScreens(std::vector<ScreenDescription>& screens) = 0;
    // Prepares one listed screen for use.
    virtual bool OpenScreen(int screen) = 0;
    // Switches a screen to width x height at 8, 24 or 32 bits per pixel (refresh 0: the default).
    virtual bool SetMode(int screen, int width, int height, int bits_per_pixel, int refresh_rate,
                         ScreenModeResult& result) = 0;
    // Greys for an 8-bit mode: entry i is the grey level shown for pixel value i.
    virtual bool SetGreyPalette(int screen, const std::uint8_t (&levels)[256]) = 0;
    // Shows a finished back buffer (in the layout the mode reported) on the screen.
    virtual bool Present(int screen, const DisplaySurface& back_buffer) = 0;
    // Memory the next frame may be drawn into in place of the layer's own back buffer, in the layout
    // the mode reported and rows `pitch` bytes apart, so that the frame goes to the screen without
    // another copy; null when the backend has none. Asked after every mode switch and every present,
    // since the memory may move; it holds nothing of the frame before and is handed to Present.
    virtual std::uint8_t* BackBufferMemory(int screen, int pitch) = 0;
    // True when Present returns only once the screen has taken the frame at its refresh, so that
    // the time between presents is the refresh period.
    virtual bool PresentWaitsForRefresh() const = 0;
    // Gives the screen back to the desktop.
    virtual bool RestoreMode(int screen) = 0;

    // Key events in PC scan-code set 1 make codes (keys with an 0xE0 prefix as 0x80 + code).
    // PumpEvents gathers what the system has delivered; NextKeyEvent hands the gathered events out
    // in order; DiscardKeyEvents forgets those not yet handed out.
    virtual void PumpEvents() = 0;
    virtual bool NextKeyEvent(int& code, bool& down) = 0;
    virtual void DiscardKeyEvents() = 0;

    // Cursor shapes are opaque handles; null means none.
    virtual void* LoadCrosshairCursor() = 0;
    // Makes a cursor current; returns the one current before.
    virtual void* SetCursorShape(void* cursor) = 0;
    virtual void FreeCursorShape(void* cursor) = 0;
    virtual void ShowCursor(bool visible) = 0;

    // Shows a failure's message to the person at the screen and waits until they close it; does
    // nothing where no one would see it. Works whether or not Start was called.
    virtual void ShowErrorBox(const char* caption, const char* message) = 0;
};

}  // namespace lumora
