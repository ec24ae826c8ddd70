/*
 * Draws whole numbers as labels: DrawLabel first fills a black box exactly LabelWidth wide, then
 * stamps each digit's 3 x 5 glyph from kGlyphs in yellow, each set bit a scaled square, glyphs
 * advancing left to right. The preview checks LabelWidth before drawing, so both must agree.
 */
#include "tools/mapgen/preview_digits.h"

namespace lumora {
namespace {

// Rows from the top; in each, bit 2 is the left column.
constexpr uint8_t kGlyphs[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

}  // namespace

int32_t LabelWidth(const std::string& text) {
    const auto digits = static_cast<int32_t>(text.size());
    // With scale 2, margins take 4, each digit 6 and each gap 2; "30" gives 4 + 12 + 2 = 18.
    return 2 * kLabelMargin + digits * 3 * kDigitScale + (digits > 0 ? (digits - 1) * kDigitGap : 0);
}

void DrawLabel(PreviewPicture& picture, int32_t left, int32_t top, const std::string& text) {
    for (int32_t y = top; y < top + kLabelHeight; ++y) {
        for (int32_t x = left; x < left + LabelWidth(text); ++x) picture.Set(x, y, 0, 0, 0);
    }
    int32_t glyph_left = left + kLabelMargin;
    for (const char c : text) {
        if (c < '0' || c > '9') continue;
        const uint8_t* rows = kGlyphs[c - '0'];
        for (int32_t row = 0; row < 5; ++row) {
            for (int32_t column = 0; column < 3; ++column) {
                // 4 >> column tests values 4, 2 and 1 for columns 0, 1 and 2.
                if ((rows[row] & (4 >> column)) == 0) continue;
                for (int32_t dy = 0; dy < kDigitScale; ++dy) {
                    for (int32_t dx = 0; dx < kDigitScale; ++dx) {
                        picture.Set(glyph_left + column * kDigitScale + dx, top + kLabelMargin + row * kDigitScale + dy,
                                    255, 255, 0);
                    }
                }
            }
        }
        glyph_left += 3 * kDigitScale + kDigitGap;
    }
}

}  // namespace lumora
