#pragma once

#include <cstdint>

namespace lumora {

// The average frame rate since the last reset, used both to hold the loop down to the wanted rate
// and to show the rate in the overlay.
class FrameRateMeter {
public:
    // The rate while no millisecond has passed since the reset, and the ceiling of every rate.
    static constexpr double kMaximumRate = 100000.0;

    using TickSource = std::uint32_t (*)();

    // The meter reads the system's millisecond tick count unless given another clock.
    explicit FrameRateMeter(TickSource ticks = nullptr);

    void Reset();
    void CountFrame() { ++frames_; }
    // Computes, keeps and returns the frames per second since the last reset.
    double Rate();

    int frames() const { return frames_; }
    double rate() const { return rate_; }

private:
    TickSource ticks_;
    std::uint32_t start_ticks_ = 0;
    int frames_ = 0;
    double rate_ = 0.0;
};

}  // namespace lumora
