#pragma once

#include <cstdint>

namespace lumora {

// Microseconds since this process was started (its exec, as the kernel counts it, in steps of the
// kernel's clock tick, 10 ms on most systems): what a user waits from launching a program, loading
// its libraries included. -1 when the kernel does not say.
std::int64_t MicrosecondsSinceProcessStart();

}  // namespace lumora
