#pragma once

// The fuzzers hand their input to readers that take a file name: the bytes go to one file of this
// process, written afresh for every input.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace lumora::fuzz {

inline const std::string& InputPath() {
    static const std::string path = "/tmp/lumora-fuzz-" + std::to_string(::getpid()) + ".in";
    return path;
}

// The input as the file at InputPath(); false when it could not be written.
inline bool WriteInputFile(const std::uint8_t* data, std::size_t size) {
    std::FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (file == nullptr) return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && written;
}

}  // namespace lumora::fuzz
