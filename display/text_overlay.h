#pragma once

#include <cstdint>
#include <memory>

namespace lumora {

// Up to 50 lines of text drawn over the frame on the back buffer before the flip. A line holds at
// most 255 characters; a longer one is cut there.
class TextOverlay {
public:
    static constexpr int kMaxLines = 50;
    static constexpr int kLineSize = 256;

    // Throws "Memory allocation error".
    TextOverlay();

    // Empties the overlay (the slots keep their old text, unseen).
    void Clear() { line_count_ = 0; }
    // Formats the next line; throws "Maximum line number reached" when 50 lines are in use.
    void AddLine(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Draws every line, the first with its top-left corner at (x, y) of the back buffer, the next
    // ones a font height apart, in the 0xRRGGBB colours given; a background of 0xFFFFFFFF leaves
    // the picture showing around the letters. Throws the display layer's text when the drawing
    // context cannot be had or given back, and "Could not draw the text overlay" when a step of
    // the drawing fails.
    void Draw(int controller, int x, int y, std::uint32_t foreground, std::uint32_t background);

    int line_count() const { return line_count_; }
    const char* line(int index) const { return lines_[index]; }

private:
    int line_count_ = 0;
    std::unique_ptr<char[][kLineSize]> lines_;
};

}  // namespace lumora
