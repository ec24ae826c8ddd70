#pragma once

// Little-endian fields of the file formats (BMP headers, the LUV header), read and written a byte
// at a time so that neither the machine's byte order nor the field's alignment matters.

#include <cstdint>

namespace lumora {

inline uint32_t LoadU16(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8;
}

inline uint32_t LoadU32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

inline int32_t LoadI32(const uint8_t* bytes) { return static_cast<int32_t>(LoadU32(bytes)); }

// Stores the low 16 bits of `value`.
inline void StoreU16(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
}

inline void StoreU32(uint8_t* bytes, uint32_t value) {
    StoreU16(bytes, value);
    StoreU16(bytes + 2, value >> 16);
}

}  // namespace lumora
