#include "platform/tick_count.h"

#include "platform/monotonic_clock.h"

namespace lumora {

// The milliseconds of the run's clock, so that a tick count and a timing record's microseconds
// never disagree.
std::uint32_t GetTickCount() {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(MonotonicMicroseconds() / 1000));
}

}  // namespace lumora
