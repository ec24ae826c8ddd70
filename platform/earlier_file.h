#pragma once

#include <string>

namespace lumora {

// Moves a file that a new run is about to write over out of the way, beside it under a name dated
// by its last change: "lmrlogfile.txt" last written at 2026-12-17 13:45:01 local time becomes
// "lmrlogfile-20261217-134501.txt" (with "-2", "-3", ... after the date where that name is taken).
// Only a regular file with something in it is moved: no device, FIFO or link, nothing empty. Returns
// the name it was moved to, or empty when nothing was moved (nothing there, not such a file, or the
// move failed: the file then stays where it is).
std::string KeepEarlierFile(const std::string& file_name);

}  // namespace lumora
