#pragma once

#include <string>

namespace lumora {

// The path separator that completed file names use.
inline constexpr char kPathSeparator = '/';

// The process's current directory, or an empty string when it can't be read.
std::string GetCurrentDirectory();

// Makes `path` the current directory; false when that fails.
bool SetCurrentDirectory(const std::string& path);

}  // namespace lumora
