#include "platform/monotonic_clock.h"

#include <ctime>

namespace lumora {

namespace {

std::int64_t MicrosecondsOf(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

}  // namespace

std::int64_t MonotonicMicroseconds() { return MicrosecondsOf(CLOCK_MONOTONIC); }

std::int64_t RealtimeMicroseconds() { return MicrosecondsOf(CLOCK_REALTIME); }

void SleepMicroseconds(std::int64_t microseconds) {
    if (microseconds <= 0) return;
    timespec wait{};
    wait.tv_sec = static_cast<time_t>(microseconds / 1000000);
    wait.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    // An interrupted sleep is not resumed: the caller looks at the clock and the stop flag anyway.
    nanosleep(&wait, nullptr);
}

}  // namespace lumora
