// The built-in font's glyphs, rendered once through SDL2_ttf. Only the coverage leaves this file,
// so the in-memory screens draw exactly the pixels a real one does.
#include "display/glyph_font.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <memory>
#include <new>

namespace lumora {

const unsigned char* EmbeddedFontData();
std::size_t EmbeddedFontSize();

namespace {

// 13 points at 72 dots per inch give DejaVu Sans Mono cells 8 pixels wide and 16 high.
constexpr int kPointSize = 13;

std::unique_ptr<GlyphFont> RenderFont() {
    const bool started_here = TTF_WasInit() == 0;
    if (started_here && TTF_Init() != 0) return nullptr;
    std::unique_ptr<GlyphFont> font;
    SDL_RWops* data = SDL_RWFromConstMem(EmbeddedFontData(), static_cast<int>(EmbeddedFontSize()));
    TTF_Font* ttf = data != nullptr ? TTF_OpenFontRW(data, 1, kPointSize) : nullptr;
    int advance = 0;
    if (ttf != nullptr && TTF_GlyphMetrics(ttf, 'M', nullptr, nullptr, nullptr, nullptr, &advance) == 0 &&
        advance > 0 && TTF_FontHeight(ttf) > 0) {
        try {
            font = std::make_unique<GlyphFont>();
            font->cell_width = advance;
            font->cell_height = TTF_FontHeight(ttf);
            const std::size_t cell = static_cast<std::size_t>(font->cell_width) * font->cell_height;
            font->coverage.assign(cell * (GlyphFont::kLast - GlyphFont::kFirst + 1), 0);
            for (int character = GlyphFont::kFirst; character <= GlyphFont::kLast && font; ++character) {
                SDL_Surface* glyph = TTF_RenderGlyph_Shaded(ttf, static_cast<Uint16>(character),
                                                            SDL_Color{255, 255, 255, 255}, SDL_Color{0, 0, 0, 255});
                if (glyph == nullptr || glyph->format->BytesPerPixel != 1 || glyph->format->palette == nullptr) {
                    if (glyph != nullptr) SDL_FreeSurface(glyph);
                    font.reset();
                    break;
                }
                // The palette runs from the background to the text colour; its red is the coverage.
                const SDL_Palette* palette = glyph->format->palette;
                std::uint8_t* out = font->coverage.data() + static_cast<std::size_t>(character - GlyphFont::kFirst) * cell;
                const int rows = std::min(glyph->h, font->cell_height);
                const int columns = std::min(glyph->w, font->cell_width);
                for (int row = 0; row < rows; ++row) {
                    const auto* in = static_cast<const std::uint8_t*>(glyph->pixels) + row * glyph->pitch;
                    for (int column = 0; column < columns; ++column) {
                        const int index = in[column];
                        out[row * font->cell_width + column] = index < palette->ncolors ? palette->colors[index].r : 0;
                    }
                }
                SDL_FreeSurface(glyph);
            }
        } catch (const std::bad_alloc&) {
            font.reset();
        }
    }
    // The font owns its source (freed with it, or by TTF_OpenFontRW when that fails).
    if (ttf != nullptr) TTF_CloseFont(ttf);
    if (started_here) TTF_Quit();
    return font;
}

}  // namespace

const GlyphFont* BuiltInFont() {
    static const std::unique_ptr<GlyphFont> font = RenderFont();
    return font.get();
}

}  // namespace lumora
