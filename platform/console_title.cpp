/*
 * Sets the terminal window title with the OSC 0 escape sequence, after dropping control bytes from
 * the text so the title cannot end that sequence early or start another. Nothing is written when
 * standard output is not a terminal.
 */
#include "platform/console_title.h"

#include <cstdio>
#include <unistd.h>

namespace lumora {

std::string RemoveControlCharacters(const std::string& text) {
    std::string clean;
    clean.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) continue;
        // U+0080 to U+009F are encoded as 0xC2 0x80 ... 0xC2 0x9F; terminals may act on them.
        if (byte == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                // This skips the continuation byte, and the continue drops the 0xC2 as well, so
                // both bytes of the C1 pair are removed.
                ++i;
                continue;
            }
        }
        clean.push_back(static_cast<char>(byte));
    }
    return clean;
}

void SetConsoleTitle(const std::string& title) {
    if (!::isatty(STDOUT_FILENO)) return;
    std::printf("\033]0;%s\007", RemoveControlCharacters(title).c_str());
    std::fflush(stdout);
}

}  // namespace lumora
