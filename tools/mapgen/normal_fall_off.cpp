/*
 * Detail value 255 x e2 / (e2 + e); at e = e2, 127.5 rounds to 128.
 */
#include "tools/mapgen/normal_fall_off.h"

#include <cmath>

namespace lumora {

uint8_t NormalFallOff(double eccentricity, double e2) {
    return static_cast<uint8_t>(std::lround(255.0 * e2 / (e2 + eccentricity)));
}

}  // namespace lumora
