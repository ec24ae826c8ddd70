#include "run/frame_pacer.h"

#include <cstdint>

#include "platform/run_clock.h"
#include "run/frame_rate_meter.h"
#include "run/loop_wait.h"

namespace lumora {

bool FramePacer::Wait(double output_fps, LoopWait& loop) {
    // One frame period after the present at most, whatever the average since the last reset asks
    // for, in microseconds: whole milliseconds cannot hold an 8.33 ms period. At a rate such as
    // 1e-308 that is for ever: the keys and the stop signals end it then.
    const double period_us = 1000000.0 / output_fps;
    const std::int64_t presented = clock_.NowMicroseconds();
    held_ = false;
    // Spinning: sleeping would overshoot the short waits of high frame rates. The keyboard is read
    // meanwhile, so that a slow rate never holds Escape or Space back.
    while (meter_.Rate() > output_fps && static_cast<double>(clock_.NowMicroseconds() - presented) < period_us) {
        held_ = true;
        if (!loop.KeepWaiting()) return false;
        if (loop.paused()) return true;
    }
    return true;
}

}  // namespace lumora
