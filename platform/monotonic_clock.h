#pragma once

#include <cstdint>

namespace lumora {

// Microseconds of CLOCK_MONOTONIC: the one clock that every timestamp of a run's timing record and
// of its gaze samples comes from, so that any two of them can be subtracted.
std::int64_t MonotonicMicroseconds();

// Sleeps for at most `microseconds` (nothing for 0 or less); a signal may end it early.
void SleepMicroseconds(std::int64_t microseconds);

}  // namespace lumora
