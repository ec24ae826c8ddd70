/*
 * Draws single lines of text from a glyph font into a DeviceContext's target surface, and keeps
 * the context's text settings. The set and select functions only change context fields.
 * DrawTextLine reads those fields, falls back to the built-in font when none was selected, and
 * draws each character's coverage cell. Each cell blends the text colour over the background
 * colour or, when transparent, over the pixels already there. Each function returns 1 on success
 * and 0 for a null context or argument or a missing font, and DrawTextLine also for a missing
 * target or a layout of unknown size.
 */
#include "display/text.h"

#include <algorithm>

#include "display/device_context.h"
#include "display/glyph_font.h"
#include "display/surface.h"

namespace lumora {

namespace {

struct Colour {
    int red;
    int green;
    int blue;
};

// Red comes from the low byte, green from the next and blue from the third; the top byte is
// ignored.
Colour FromColourRef(std::uint32_t colour) {
    return {static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
            static_cast<int>((colour >> 16) & 0xFF)};
}

// The grey level nearest a colour on a screen with a greyscale palette.
int GreyOf(const Colour& colour) { return (colour.red * 77 + colour.green * 150 + colour.blue * 29 + 128) >> 8; }

// Linear blend by coverage 0 to 255, rounded. With under 0, over 255 and coverage 128 it gives
// (32640+127)/255 = 128; coverage 0 returns under exactly, and 255 returns over exactly.
int Mix(int under, int over, int coverage) { return (under * (255 - coverage) + over * coverage + 127) / 255; }

// Draws one glyph cell with its top-left at (x, y), clipped to the target. cell holds
// cell_width*cell_height coverage bytes, row by row.
void DrawCell(DisplaySurface& target, const GlyphFont& font, const std::uint8_t* cell, int x, int y,
              const Colour& text, const Colour& back, bool transparent) {
    const ColourBytes layout = ColourBytesOf(target.format);
    // Clip ranges are in cell coordinates: x -3 with an 8-wide cell starts at column 3, which
    // lands on target columns 0 to 4.
    const int column_first = std::max(0, -x);
    const int column_end = std::min(font.cell_width, target.width - x);
    const int row_first = std::max(0, -y);
    const int row_end = std::min(font.cell_height, target.height - y);
    // The weights sum to 256, so white gives (255*256+128)>>8 = 255, and the +128 rounds to
    // nearest.
    const int text_grey = GreyOf(text);
    const int back_grey = GreyOf(back);
    for (int row = row_first; row < row_end; ++row) {
        std::uint8_t* out = target.pixels + static_cast<std::ptrdiff_t>(y + row) * target.pitch;
        const std::uint8_t* coverage = cell + row * font.cell_width;
        for (int column = column_first; column < column_end; ++column) {
            const int amount = coverage[column];
            // Transparent text leaves uncovered pixels alone and blends its edges with what is
            // there. Opaque text blends with the background colour, so zero coverage writes the
            // background.
            if (transparent && amount == 0) continue;
            std::uint8_t* pixel = out + static_cast<std::ptrdiff_t>(x + column) * layout.bytes;
            // VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
            if (target.format == VexelPixelFormat::Grey8) {
                const int under = transparent ? pixel[0] : back_grey;
                pixel[0] = static_cast<std::uint8_t>(Mix(under, text_grey, amount));
                continue;
            }
            // Colour bytes are reached through the layout's offsets, so the same code serves 3-
            // and 4-byte layouts whatever their byte order.
            const Colour under = transparent ? Colour{pixel[layout.red], pixel[layout.green], pixel[layout.blue]} : back;
            pixel[layout.red] = static_cast<std::uint8_t>(Mix(under.red, text.red, amount));
            pixel[layout.green] = static_cast<std::uint8_t>(Mix(under.green, text.green, amount));
            pixel[layout.blue] = static_cast<std::uint8_t>(Mix(under.blue, text.blue, amount));
        }
    }
}

}  // namespace

int SetTextColourRgb(DeviceContext* context, std::uint32_t rgb) {
    if (context == nullptr) return 0;
    // Stored after SwapRedBlue; DrawTextLine later reads the stored value with red in its low
    // byte.
    context->text_colour = SwapRedBlue(rgb);
    return 1;
}

int SetBackColourRgb(DeviceContext* context, std::uint32_t rgb) {
    if (context == nullptr) return 0;
    context->back_colour = SwapRedBlue(rgb);
    return 1;
}

int SetBackTransparent(DeviceContext* context) {
    if (context == nullptr) return 0;
    context->transparent = true;
    return 1;
}

int SetBackOpaque(DeviceContext* context) {
    if (context == nullptr) return 0;
    context->transparent = false;
    return 1;
}

int SelectSystemFont(DeviceContext* context) {
    if (context == nullptr) return 0;
    const GlyphFont* font = BuiltInFont();
    if (font == nullptr) return 0;
    context->font = font;
    return 1;
}

int GetFontHeight(DeviceContext* context, int* height) {
    if (context == nullptr || height == nullptr) return 0;
    // Without a selected font, the built-in font's height is reported.
    const GlyphFont* font = context->font != nullptr ? context->font : BuiltInFont();
    if (font == nullptr) return 0;
    *height = font->cell_height;
    return 1;
}

int DrawTextLine(DeviceContext* context, int x, int y, const char* text) {
    if (context == nullptr || text == nullptr || context->target == nullptr) return 0;
    const GlyphFont* font = context->font != nullptr ? context->font : BuiltInFont();
    if (font == nullptr) return 0;
    DisplaySurface& target = *context->target;
    if (PixelFormatBytes(target.format) == 0) return 0;
    const Colour text_colour = FromColourRef(context->text_colour);
    const Colour back_colour = FromColourRef(context->back_colour);
    // cell_x is long long so advancing across a long string cannot overflow, and drawing stops at
    // the first cell that starts past the right edge.
    long long cell_x = x;
    for (const char* character = text; *character != '\0'; ++character, cell_x += font->cell_width) {
        if (cell_x >= target.width) break;
        // Cells wholly left of the target, or a line wholly above or below it, are skipped but
        // still advance the position.
        if (cell_x + font->cell_width <= 0 || y >= target.height || y + font->cell_height <= 0) continue;
        // The byte is passed as unsigned char, so values above 0x7F stay positive.
        DrawCell(target, *font, font->Cell(static_cast<unsigned char>(*character)), static_cast<int>(cell_x), y,
                 text_colour, back_colour, context->transparent);
    }
    // Returns 1 even when no cell landed on the target.
    return 1;
}

}  // namespace lumora
