#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lumora {

// Copies `rows` rows of `row_bytes` bytes each, from rows `from_stride` bytes apart to rows
// `to_stride` bytes apart. When neither side leaves a gap between rows, the block is one copy.
inline void CopyRows(const std::uint8_t* from, std::ptrdiff_t from_stride, std::uint8_t* to, std::ptrdiff_t to_stride,
                     std::size_t row_bytes, std::size_t rows) {
    if (rows == 0 || row_bytes == 0) return;
    const auto packed = static_cast<std::ptrdiff_t>(row_bytes);
    if (from_stride == packed && to_stride == packed) {
        std::memcpy(to, from, row_bytes * rows);
        return;
    }
    for (std::size_t row = 0; row < rows; ++row) {
        const auto offset = static_cast<std::ptrdiff_t>(row);
        std::memcpy(to + to_stride * offset, from + from_stride * offset, row_bytes);
    }
}

}  // namespace lumora
