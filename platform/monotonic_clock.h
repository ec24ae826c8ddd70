#pragma once

#include <cstdint>

#include "platform/run_clock.h"

namespace lumora {

// Microseconds of CLOCK_MONOTONIC: the one clock that every timestamp of a run's timing record and
// of its gaze samples comes from, so that any two of them can be subtracted.
std::int64_t MonotonicMicroseconds();

// Microseconds of CLOCK_REALTIME since 1970-01-01 UTC: the wall clock, which may jump.
std::int64_t RealtimeMicroseconds();

// Sleeps for at most `microseconds` (nothing for 0 or less); a signal may end it early.
void SleepMicroseconds(std::int64_t microseconds);

// The run's clock on CLOCK_MONOTONIC, the clock the gaze sources stamp their samples with.
class MonotonicClock final : public RunClock {
public:
    std::int64_t NowMicroseconds() override { return MonotonicMicroseconds(); }
    std::int64_t RealtimeMicroseconds() override { return lumora::RealtimeMicroseconds(); }
    void SleepMicroseconds(std::int64_t microseconds) override { lumora::SleepMicroseconds(microseconds); }
};

}  // namespace lumora
