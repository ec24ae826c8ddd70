#pragma once

#include <cstdint>

#include "platform/run_clock.h"

namespace lumora::test {

// A clock that moves only when told: each reading may advance it a little, as a busy wait's spin
// would, and a sleep advances it by what was asked, plus an overshoot every so often, as a loaded
// machine wakes a sleeper late. Its wall clock is the monotonic one a fixed date later, and reading
// it moves nothing.
class FakeClock final : public RunClock {
public:
    explicit FakeClock(std::int64_t start_us, std::int64_t step_per_reading_us = 0)
        : now_us_(start_us), step_us_(step_per_reading_us) {}

    std::int64_t NowMicroseconds() override {
        const std::int64_t now = now_us_;
        now_us_ += step_us_;
        return now;
    }
    std::int64_t RealtimeMicroseconds() override { return now_us_ + kWallClockOffsetUs; }
    void SleepMicroseconds(std::int64_t microseconds) override {
        if (microseconds <= 0) return;
        ++sleeps_;
        now_us_ += microseconds;
        if (overshoot_every_ > 0 && sleeps_ % overshoot_every_ == 0) now_us_ += overshoot_us_;
    }

    std::int64_t now() const { return now_us_; }
    void Advance(std::int64_t microseconds) { now_us_ += microseconds; }
    void Set(std::int64_t now_us) { now_us_ = now_us; }
    // Every `every`-th sleep ends `overshoot_us` late.
    void Overshoot(long every, std::int64_t overshoot_us) {
        overshoot_every_ = every;
        overshoot_us_ = overshoot_us;
    }
    long sleeps() const { return sleeps_; }

    // 2027-01-15 08:00:00 UTC at the monotonic clock's 0.
    static constexpr std::int64_t kWallClockOffsetUs = 1'800'000'000'000'000;

private:
    std::int64_t now_us_;
    std::int64_t step_us_;
    long sleeps_ = 0;
    long overshoot_every_ = 0;
    std::int64_t overshoot_us_ = 0;
};

}  // namespace lumora::test
