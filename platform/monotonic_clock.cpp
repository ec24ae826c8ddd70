#include "platform/monotonic_clock.h"

#include <ctime>

namespace lumora {

std::int64_t MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

void SleepMicroseconds(std::int64_t microseconds) {
    if (microseconds <= 0) return;
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(microseconds / 1000000);
    wait.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    // An interrupted sleep is not resumed: the caller looks at the clock and the stop flag anyway.
    nanosleep(&wait, nullptr);
}

}  // namespace lumora
