#pragma once

#include <cstdio>

namespace lumora {

// Opens `path` for reading when it is a regular file, and refuses anything else - a folder, a FIFO,
// a device - as if it could not be opened. Whole-file readers use it: a FIFO would block the open
// until some writer came, and /dev/zero would be read for ever. The open itself never blocks, so a
// FIFO is refused at once. Returns the descriptor (close-on-exec, blocking reads) or -1.
int OpenRegularFileForReading(const char* path);

// The same, as a binary stdio stream; null when refused.
std::FILE* OpenRegularFileStream(const char* path);

}  // namespace lumora
