/*
 * Sets standard output to line buffering and standard error to no buffering.
 */
#include "platform/console_lines.h"

#include <cstdio>

namespace lumora {

void WriteConsoleLinesAtOnce() {
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

}  // namespace lumora
