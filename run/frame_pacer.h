#pragma once

namespace lumora {

class FrameRateMeter;
class LoopWait;
class RunClock;

// Holds the frame rate down to output_fps: after a present it spins while the meter's average since
// its last reset is above the wanted rate, one frame period at most.
class FramePacer {
public:
    FramePacer(RunClock& clock, FrameRateMeter& meter) : clock_(clock), meter_(meter) {}

    // Asks `loop` between readings of the meter. False when the run is to end; a pause ends the
    // wait with true.
    bool Wait(double output_fps, LoopWait& loop);
    // Whether the last Wait held the loop back at all.
    bool held() const { return held_; }

private:
    RunClock& clock_;
    FrameRateMeter& meter_;
    bool held_ = false;
};

}  // namespace lumora
