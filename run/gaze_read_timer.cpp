#include "run/gaze_read_timer.h"

#include <algorithm>

#include "platform/run_clock.h"
#include "run/loop_wait.h"
#include "run/present_timing.h"

namespace lumora {

bool GazeReadTimer::Wait(LoopWait& loop) {
    waited_ = false;
    if (!timing_.period_settled() || lead_us_ == 0) return true;
    const std::int64_t now = clock_.NowMicroseconds();
    if (backing_off_) {
        if (now < back_off_end_us_) return true;
        backing_off_ = false;
    }
    const std::int64_t period = timing_.period_us();
    const std::int64_t read_at = timing_.last_present_us() + period - lead_us_;
    // A stale last present (after a pause, say) never holds a frame back by more than a period.
    const std::int64_t until = std::min(read_at, now + period);
    waited_ = now < until;
    for (std::int64_t at = now; at < until; at = clock_.NowMicroseconds()) {
        // As in the pacing wait: Escape, Space and the stop signals are not held back by it.
        if (!loop.KeepWaiting()) return false;
        if (loop.paused()) return true;
        clock_.SleepMicroseconds(std::min(until - at, kSleepStepUs));
    }
    return true;
}

void GazeReadTimer::FrameShown(int missed) {
    const std::int64_t period = timing_.period_us();
    if (!timing_.period_settled() || period == 0) {
        lead_us_ = 0;
        return;
    }
    if (lead_us_ == 0) lead_us_ = period / 2;
    // A miss costs a whole refresh of gaze age, a made refresh with room to spare only a little:
    // step back fast, creep forward slowly. A lead of a whole period, which means no wait, creeps
    // back too; while backing off the lead stays as it is.
    if (!backing_off_) {
        if (missed > 0) {
            lead_us_ = std::min(period, lead_us_ + period / 8);
        } else {
            lead_us_ -= period / 2048;
        }
    }
    if (waited_) {
        misses_in_window_ += missed - misses_[static_cast<std::size_t>(miss_next_)];
        misses_[static_cast<std::size_t>(miss_next_)] = missed;
        miss_next_ = (miss_next_ + 1) % kMissWindow;
        if (misses_in_window_ > kMissesAllowed) {
            // The waits themselves cost refreshes here (a loaded machine wakes them late): the
            // frames go straight through for a while, and the count starts afresh after it.
            backing_off_ = true;
            back_off_end_us_ = clock_.NowMicroseconds() + kBackOffUs;
            misses_.fill(0);
            misses_in_window_ = 0;
        }
    }
    lead_us_ = std::min(period, std::max(lead_us_, timing_.work_p95_us() + kMinimumMarginUs));
}

}  // namespace lumora
