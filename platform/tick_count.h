#pragma once

#include <cstdint>

namespace lumora {

// Milliseconds since an arbitrary start, as a 32-bit counter that wraps after 2^32 ms (about 49.7
// days). Callers take differences in unsigned arithmetic so that a wrap between two readings is
// harmless.
std::uint32_t GetTickCount();

}  // namespace lumora
