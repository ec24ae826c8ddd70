#pragma once

#include <cstdint>
#include <vector>

namespace lumora {

// The printable ASCII characters of the built-in font, rendered once into cells of one size:
// coverage 0 (background) to 255 (text colour) for each pixel of each cell.
struct GlyphFont {
    static constexpr int kFirst = 32;
    static constexpr int kLast = 126;
    int cell_width = 0;
    int cell_height = 0;
    std::vector<std::uint8_t> coverage;

    const std::uint8_t* Cell(unsigned char character) const {
        const int index = (character >= kFirst && character <= kLast) ? character - kFirst : '?' - kFirst;
        return coverage.data() + static_cast<std::size_t>(index) * cell_width * cell_height;
    }
};

// The built-in font, made on first use by the TrueType rasteriser of display/sdl/ from the font
// built into the program, so that every backend draws the same text pixels; null when the font
// cannot be rendered.
const GlyphFont* BuiltInFont();

}  // namespace lumora
