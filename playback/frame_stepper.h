#pragma once

#include <cstdint>

namespace lumora {

// The playback position in a movie of `frames` frames: which frame comes next, honouring how many
// passes are left to play and whether playback turns back at the last frame instead of starting
// again. A pass ends each time playback comes back to frame 0; with reverse set the turning frames
// are shown twice, so a reverse pass is 2 x frames long. A negative loop count never changes and
// means endless play.
class FrameStepper {
public:
    FrameStepper() = default;
    FrameStepper(int32_t frames, int32_t loops, bool reverse)
        : frames_(frames), loops_left_(loops), reverse_(reverse) {}

    // Moves to the next frame and returns it.
    int32_t Step();

    int32_t current() const { return current_; }
    int32_t frames() const { return frames_; }
    int32_t loops_left() const { return loops_left_; }
    bool reverse() const { return reverse_; }
    int32_t direction() const { return direction_; }
    // True once the passes are used up; the frame loop tests it before each frame.
    bool finished() const { return loops_left_ == 0; }

private:
    int32_t frames_ = 0;
    int32_t loops_left_ = 0;
    bool reverse_ = false;
    int32_t direction_ = 1;
    int32_t current_ = 0;
};

}  // namespace lumora
