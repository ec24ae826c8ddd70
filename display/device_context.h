#pragma once

#include <cstdint>

#include "display/surface.h"

namespace lumora {

struct GlyphFont;

// A drawing context on the back buffer, handed out by GetBackBufferDC. Colours are kept in the
// 0x00BBGGRR order (red in the low byte) of the text wrappers.
struct DeviceContext {
    DisplaySurface* target = nullptr;
    std::uint32_t text_colour = 0x000000;
    std::uint32_t back_colour = 0xFFFFFF;
    bool transparent = false;
    const GlyphFont* font = nullptr;
};

}  // namespace lumora
