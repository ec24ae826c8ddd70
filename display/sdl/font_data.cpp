// The monospace font is part of the program, so that text never depends on what fonts a machine
// has installed or where it keeps them.
#include <cstddef>

#ifndef LUMORA_FONT_FILE
#error "LUMORA_FONT_FILE must name the font to embed"
#endif

__asm__(
    ".section .rodata\n"
    ".balign 16\n"
    ".global lumora_font_data\n"
    "lumora_font_data:\n"
    ".incbin \"" LUMORA_FONT_FILE "\"\n"
    ".global lumora_font_data_end\n"
    "lumora_font_data_end:\n"
    ".byte 0\n"
    ".previous\n");

extern "C" const unsigned char lumora_font_data[];
extern "C" const unsigned char lumora_font_data_end[];

namespace lumora {

const unsigned char* EmbeddedFontData() { return lumora_font_data; }
std::size_t EmbeddedFontSize() { return static_cast<std::size_t>(lumora_font_data_end - lumora_font_data); }

}  // namespace lumora
