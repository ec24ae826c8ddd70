#pragma once

#include <memory>

namespace lumora {

class DisplayBackend;

// The backend LUMORA_DISPLAY names ("sdl" or "headless"); without it sdl when DISPLAY or
// WAYLAND_DISPLAY is set, else headless with one console line saying so. Null (after a console
// line) for an unknown name.
std::unique_ptr<DisplayBackend> ChooseDisplayBackend();

// The same choice without the console lines: for reporting a failure that came before any
// backend was chosen. Null for an unknown name.
std::unique_ptr<DisplayBackend> ChooseDisplayBackendQuietly();

}  // namespace lumora
