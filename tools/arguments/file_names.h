#pragma once

#include <string>

namespace lumora {

// Whether a file name ends in `extension` (".luv"), whatever the case of its letters.
bool EndsWithExtension(const std::string& name, const std::string& extension);

// A LUV movie: a name ending in .luv.
bool IsLuvName(const std::string& name);

// A YUV4MPEG2 stream: a name ending in .y4m, or "-" for standard input or output.
bool IsY4mName(const std::string& name);

}  // namespace lumora
