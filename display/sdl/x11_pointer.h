#pragma once

#include <SDL.h>

namespace lumora {

// The pointer's position on the X server, in root-window (desktop) pixels, asked of the server on
// the connection of `window`. Unlike SDL's global mouse state, which X11 refreshes only on raw
// motion events, it sees every move, including the absolute jumps of remote desktops, tablets,
// touch screens and warps. False when the window is not on X11 or the pointer is on another X
// screen; the caller then asks SDL.
bool ReadX11Pointer(SDL_Window* window, int& x, int& y);

}  // namespace lumora
