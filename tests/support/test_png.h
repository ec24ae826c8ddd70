#pragma once

// PNG fixtures written with libpng, in any colour type and bit depth it writes, so that the
// readers of PNG files meet what other programs write.

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::test {

// Writes `rows` (height rows, each packed as libpng takes it for the colour type and depth; 16-bit
// samples big-endian) as a PNG file. A palette picture gets a grey ramp palette. Returns false
// when the file could not be written.
bool WriteTestPng(const std::string& path, int width, int height, int colour_type, int bit_depth,
                  const std::vector<std::vector<uint8_t>>& rows);

}  // namespace lumora::test
