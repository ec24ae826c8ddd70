#include "run/frame_rate_meter.h"

#include "platform/run_clock.h"

namespace lumora {

FrameRateMeter::FrameRateMeter(RunClock& clock) : clock_(clock) { Reset(); }

void FrameRateMeter::Reset() {
    start_ticks_ = TickMilliseconds(clock_);
    frames_ = 0;
    rate_ = 0.0;
}

double FrameRateMeter::Rate() {
    // Unsigned difference: a wrap of the tick counter still gives the elapsed time.
    const std::uint32_t elapsed = TickMilliseconds(clock_) - start_ticks_;
    double rate = elapsed == 0 ? kMaximumRate : frames_ * 1000.0 / elapsed;
    if (rate > kMaximumRate) rate = kMaximumRate;
    rate_ = rate;
    return rate;
}

}  // namespace lumora
