#pragma once

#include <cstdint>

namespace lumora {

struct DeviceContext;

// Text drawing on a device context of the back buffer. Colours come in as 0xRRGGBB and are kept
// with red and blue exchanged (0x00BBGGRR); 0xFFFFFFFF as a background colour is left to
// SetBackTransparent to mean anything. Each wrapper returns 1 for success and 0 for failure and,
// unlike the rest of the display layer, stores no error text.
int SetTextColourRgb(DeviceContext* context, std::uint32_t rgb);
int SetBackColourRgb(DeviceContext* context, std::uint32_t rgb);
int SetBackTransparent(DeviceContext* context);
// Every character cell is then filled with the background colour.
int SetBackOpaque(DeviceContext* context);
// The built-in monospace font (DejaVu Sans Mono, cells 8 x 16 pixels).
int SelectSystemFont(DeviceContext* context);
int GetFontHeight(DeviceContext* context, int* height);
// One line with its top-left corner at (x, y), cut off at the edges of the surface.
int DrawTextLine(DeviceContext* context, int x, int y, const char* text);

// The exchange of red and blue done by the colour wrappers.
inline std::uint32_t SwapRedBlue(std::uint32_t rgb) { return ((rgb & 0xFF) << 16) + (rgb & 0xFF00) + (rgb >> 16); }

}  // namespace lumora
