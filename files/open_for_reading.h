#pragma once

#include <cstdio>

namespace lumora {

// Opens a file for binary reading. A folder opens like a file here but is not one: it is refused
// like a file that can't be opened (null).
std::FILE* OpenForReading(const char* file_name);

}  // namespace lumora
