#pragma once

#include <cstdint>
#include <string>

#include "tools/mapgen/preview_png.h"

namespace lumora {

// Whole numbers drawn into a preview with built-in 3 x 5 digit glyphs, each glyph pixel a
// kDigitScale x kDigitScale square, in yellow on a black box that keeps them legible on any grey.
constexpr int32_t kDigitScale = 2;
constexpr int32_t kDigitGap = kDigitScale;        // between two digits
constexpr int32_t kLabelMargin = kDigitScale;     // black around the digits
constexpr int32_t kLabelHeight = 5 * kDigitScale + 2 * kLabelMargin;

// The width of the box of `text` (digits only).
int32_t LabelWidth(const std::string& text);

// Draws the box of `text` (digits only) with its top-left corner at (left, top).
void DrawLabel(PreviewPicture& picture, int32_t left, int32_t top, const std::string& text);

}  // namespace lumora
