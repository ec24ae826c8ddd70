#pragma once

#include <cstdio>
#include <memory>

namespace lumora {

// A C stream that closes with its owner; the commands that must know whether the last write reached
// the file close it themselves (release, then fclose).
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using StdioFile = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace lumora
