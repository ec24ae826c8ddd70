#pragma once

#include <cstdint>

namespace lumora {

class RunClock;

// The average frame rate since the last reset, used both to hold the loop down to the wanted rate
// and to show the rate in the overlay. It counts time in the run clock's 32-bit millisecond ticks.
class FrameRateMeter {
public:
    // The rate while no millisecond has passed since the reset, and the ceiling of every rate.
    static constexpr double kMaximumRate = 100000.0;

    explicit FrameRateMeter(RunClock& clock);

    void Reset();
    void CountFrame() { ++frames_; }
    // Computes, keeps and returns the frames per second since the last reset.
    double Rate();

    int frames() const { return frames_; }
    double rate() const { return rate_; }

private:
    RunClock& clock_;
    std::uint32_t start_ticks_ = 0;
    int frames_ = 0;
    double rate_ = 0.0;
};

}  // namespace lumora
