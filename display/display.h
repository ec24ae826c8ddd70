#pragma once

#include <cstdint>
#include <memory>

#include "display/backend.h"
#include "display/pixel_format.h"
#include "display/surface.h"
#include "platform/cursor_access.h"

namespace lumora {

struct DeviceContext;

// The display layer: a table of at most 16 screens (controllers), one of which is switched to a
// full-screen mode with a back buffer that is drawn into and flipped onto the screen. Every
// operation returns 1 for success and 0 for failure; most failures store a fixed text that
// GetDisplayError returns on the same thread ("No error" at first; success never resets it).
// Nothing here throws, and the only line printed is the one saying the headless display was chosen
// for want of one.

constexpr int kMaxDisplayDevices = 16;

int EnumerateDisplayDevices();
int GetDisplayDeviceCount();
const char* GetDisplayError();
int InitDisplayDevice(int index);
int CheckDisplayDevice(int index);
// "driver name: description" (at most 256 and 250 characters of them) in a buffer that the next
// call overwrites; null on failure.
const char* GetDisplayDeviceInfo(int index);
int GetMonitorOrigin(int index, int* x, int* y);
// Switches to the record's width, height, bits_per_pixel and refresh_rate with buffer_count
// buffers, then writes back what the screen runs at (width, height, pitch, bits, format, rate).
int SetVideoMode(int index, DisplayMode* mode, int buffer_count);
int RestoreVideoMode(int index);
int ClearBackBuffer(int index, std::uint32_t colour);
// Clears what lies outside the rectangle at (x, y) of width x height and leaves the rectangle be: for
// a frame whose picture then covers the rectangle.
int ClearBackBufferOutside(int index, std::uint32_t colour, int x, int y, int width, int height);
// The rectangle at (x, y) of width x height of the back buffer as a surface of its own, to draw a
// picture into in place. Fails without storing a text when the rectangle is not wholly inside the
// back buffer or a drawing context is out; good until the next flip.
int GetBackBufferRegion(int index, int x, int y, int width, int height, DisplaySurface* region);
int FlipPages(int index);
// VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
// A surface over caller-owned pixels (which it never frees); release it with ReleaseSurface.
int CreateOffscreenSurface(int index, DisplaySurface** surface, int width, int height, int pitch,
                           VexelPixelFormat format, std::uint8_t* pixels);
int ReleaseSurface(int index, DisplaySurface* surface);
// The whole source stretched into the rectangle at (x, y) of the back buffer.
int BlitToBackBuffer(int index, const DisplaySurface* source, int x, int y, int width, int height);
int GetBackBufferDC(int index, DeviceContext** context);
int ReleaseBackBufferDC(int index, DeviceContext* context);

// Starts the layer afresh over the given backend: empty table, "No error". Tests and batch tools
// use it to pick the in-memory screens; without it the first enumeration picks a backend from
// LUMORA_DISPLAY (sdl or headless) or, when that is unset, from DISPLAY and WAYLAND_DISPLAY.
void ResetDisplayLayer(std::unique_ptr<DisplayBackend> backend);

// The backend in use, null before the first enumeration.
DisplayBackend* CurrentDisplayBackend();

// The pointer, through whichever backend is in use when it is asked; positions fail to read
// before a backend is chosen. Safe to hand out before the display is set up.
CursorAccess& DisplayCursorAccess();

}  // namespace lumora
