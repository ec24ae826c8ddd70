#pragma once

#include <cstdint>

namespace lumora {

// The one clock of a run, in microseconds: the frame pacing, the frame-rate meter, the late gaze
// read and the timing record all read it, so that a test can drive every wait of the frame loop
// with a clock of its own, without sleeping.
class RunClock {
public:
    virtual ~RunClock() = default;

    // Microseconds since an arbitrary start; never goes back.
    virtual std::int64_t NowMicroseconds() = 0;
    // The wall clock: microseconds since 1970-01-01 UTC, as CLOCK_REALTIME has them. It may jump
    // (a clock set by hand or by NTP), so it only dates events, never measures between them; it
    // lets a record be matched with other devices' logs.
    virtual std::int64_t RealtimeMicroseconds() = 0;
    // Sleeps for at most `microseconds` (nothing for 0 or less); it may end early.
    virtual void SleepMicroseconds(std::int64_t microseconds) = 0;

protected:
    RunClock() = default;
    RunClock(const RunClock&) = default;
    RunClock& operator=(const RunClock&) = default;
};

// The clock as a 32-bit millisecond tick count that wraps after about 49.7 days: the unit of the
// frame-rate meter and of the shown rate's refresh.
inline std::uint32_t TickMilliseconds(RunClock& clock) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(clock.NowMicroseconds() / 1000));
}

}  // namespace lumora
