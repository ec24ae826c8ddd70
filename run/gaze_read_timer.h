#pragma once

#include <array>
#include <cstdint>

namespace lumora {

class LoopWait;
class PresentTiming;
class RunClock;

// The late gaze read: a present that waits for the screen's refresh would leave a gaze read at the
// start of the frame a whole refresh old by the time the frame is seen, so each frame first sleeps
// until last present + period - lead. The lead, how long before the refresh a frame must start to
// make it, is found by trying: half a period at first, an eighth of a period more after each frame
// that missed, a 2048th less after each one that made its refresh (slow, so that the misses that
// find the edge stay rare), never under the work's 95th percentile plus 1 ms; a lead of a whole
// period means no wait. When the frames that waited miss more than 1 refresh in 100, the timer
// backs off: no wait for a while, and the lead left as it was.
class GazeReadTimer {
public:
    GazeReadTimer(RunClock& clock, const PresentTiming& timing) : clock_(clock), timing_(timing) {}

    // Sleeps in steps of at most 1 ms, asking `loop` between them; never longer than a period. No
    // wait while the period is unsettled or the timer backs off. False when the run is to end; a
    // pause ends the wait with true.
    bool Wait(LoopWait& loop);
    // Whether the frame now being made waited.
    bool waited() const { return waited_; }
    // After the frame's present, with the refreshes it missed.
    void FrameShown(int missed);

    // 0 while the period is unsettled.
    std::int64_t lead_us() const { return lead_us_; }
    bool backing_off() const { return backing_off_; }

    // How long the timer backs off.
    static constexpr std::int64_t kBackOffUs = 10000000;

private:
    static constexpr std::int64_t kSleepStepUs = 1000;
    static constexpr std::int64_t kMinimumMarginUs = 1000;
    // The last this many frames that waited, and the refreshes they missed.
    static constexpr int kMissWindow = 100;
    static constexpr int kMissesAllowed = 1;

    RunClock& clock_;
    const PresentTiming& timing_;
    bool waited_ = false;
    std::int64_t lead_us_ = 0;
    bool backing_off_ = false;
    std::int64_t back_off_end_us_ = 0;
    std::array<int, kMissWindow> misses_{};
    int miss_next_ = 0;
    int misses_in_window_ = 0;
};

}  // namespace lumora
