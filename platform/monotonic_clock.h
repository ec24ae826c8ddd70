#pragma once

#include <cstdint>

#include "platform/run_clock.h"

namespace lumora {

// Microseconds of CLOCK_MONOTONIC: the program's one clock. Every timestamp of a run's timing record
// and of its gaze samples comes from it, and so does every interval the program and its tools
// measure or wait out, so that any two readings can be subtracted. The tick count
// (platform/tick_count.h) is its milliseconds, and the run's clock (MonotonicClock below) reads it.
//
// Where a wait goes through the standard library (condition_variable::wait_until, sleep_until), its
// deadline may be a std::chrono::steady_clock time point: on Linux steady_clock is CLOCK_MONOTONIC,
// so its time since epoch and these microseconds are readings of the same clock and compare.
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
