#include "run/frame_rate_meter.h"

#include "platform/tick_count.h"

namespace lumora {

FrameRateMeter::FrameRateMeter(TickSource ticks) : ticks_(ticks != nullptr ? ticks : &GetTickCount) {
    Reset();
}

void FrameRateMeter::Reset() {
    start_ticks_ = ticks_();
    frames_ = 0;
    rate_ = 0.0;
}

double FrameRateMeter::Rate() {
    // Unsigned difference: a wrap of the tick counter still gives the elapsed time.
    const std::uint32_t elapsed = ticks_() - start_ticks_;
    double rate = elapsed == 0 ? kMaximumRate : frames_ * 1000.0 / elapsed;
    if (rate > kMaximumRate) rate = kMaximumRate;
    rate_ = rate;
    return rate;
}

}  // namespace lumora
