#pragma once

#include <cstdint>

namespace lumora {

// The eccentricity in degrees at which the usual fall-off of acuity reaches half of full detail.
constexpr double kNormalHalfEccentricity = 2.3;

// The `normal` map's value at an eccentricity e in degrees: 255 x e2 / (e2 + e), rounded; full detail
// at the centre, half at e2. The benchmarks draw their map with it too.
uint8_t NormalFallOff(double eccentricity, double e2);

}  // namespace lumora
