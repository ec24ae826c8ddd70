#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace lumora {

// A `mapgen --kind normal` resolution map: 255 x e2 / (e2 + e) for the eccentricity e in degrees
// from the map's centre, e2 = 2.3 degrees, the map spanning 80 degrees across its width.
inline std::vector<std::uint8_t> NormalMap(int width, int height) {
    std::vector<std::uint8_t> map(static_cast<std::size_t>(width) * height);
    const double degrees_per_pixel = 80.0 / width;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double dx = static_cast<double>(x - width / 2);
            const double dy = static_cast<double>(y - height / 2);
            const double e = std::sqrt(dx * dx + dy * dy) * degrees_per_pixel;
            map[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(std::lround(255.0 * 2.3 / (2.3 + e)));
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
