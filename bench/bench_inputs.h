#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "tools/mapgen/field_geometry.h"
#include "tools/mapgen/normal_fall_off.h"

namespace lumora {

// A `mapgen --kind normal` resolution map: mapgen's normal fall-off with e2 = 2.3 degrees, the map
// spanning 80 degrees across its width.
inline std::vector<std::uint8_t> NormalMap(int width, int height) {
    std::vector<std::uint8_t> map(static_cast<std::size_t>(width) * height);
    const FieldMapping mapping = FieldMapping::Linear(80.0 / width);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            map[static_cast<std::size_t>(y) * width + x] =
                NormalFallOff(mapping.At(x - width / 2, y - height / 2).eccentricity, kNormalHalfEccentricity);
        }
    }
    return map;
}

// Picture content without structure for the caches or the branch predictors to exploit.
inline std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    return bytes;
}

}  // namespace lumora
