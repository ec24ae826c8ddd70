#include "playback/frame_stepper.h"

namespace lumora {

int32_t FrameStepper::Step() {
    if (frames_ < 1) return current_;  // nothing loaded: nowhere to go
    current_ += direction_;
    if (current_ == frames_) {
        if (reverse_) {
            current_ = frames_ - 1;  // the last frame is shown again on the way back
            direction_ = -1;
            return current_;
        }
    } else if (current_ == -1) {
        direction_ = 1;
    } else {
        return current_;
    }
    current_ = 0;
    if (loops_left_ > 0) --loops_left_;
    return current_;
}

}  // namespace lumora
