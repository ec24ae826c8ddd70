#pragma once

// The headers of an uncompressed bitmap file, for tests that write one or compare one with the
// program's.

#include <cstdint>

#include "tests/support/test_folder.h"

namespace lumora::test {

// The file header and the 40-byte information header of a width x height file of `bits` per
// pixel whose palette takes `palette_bytes` and whose rows take `row_bytes` each; the palette and
// the rows are the caller's to append. A negative height is kept as it is (rows top down).
inline Bytes BitmapHeaders(int width, int height, int bits, std::uint32_t palette_bytes, std::uint32_t row_bytes) {
    Bytes file = {'B', 'M'};
    PutU32(file, 54 + palette_bytes + row_bytes * height);
    PutU32(file, 0);
    PutU32(file, 54 + palette_bytes);
    PutU32(file, 40);
    PutU32(file, static_cast<std::uint32_t>(width));
    PutU32(file, static_cast<std::uint32_t>(height));
    PutU16(file, 1);
    PutU16(file, static_cast<std::uint32_t>(bits));
    PutU32(file, 0);
    PutU32(file, row_bytes * height);
    for (int i = 0; i < 4; ++i) PutU32(file, 0);
    return file;
}

}  // namespace lumora::test
