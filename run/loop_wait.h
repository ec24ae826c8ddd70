#pragma once

#include "fixation/fixation_wait.h"

namespace lumora {

// What the frame loop's own waits (the pacing, the late gaze read) ask between their steps: whether
// the run goes on (the keys and the stop signals are read meanwhile), and whether a key has just
// paused it, which ends the wait at once.
class LoopWait : public FixationWait {
public:
    virtual bool paused() const = 0;

protected:
    LoopWait() = default;
    ~LoopWait() = default;
    LoopWait(const LoopWait&) = default;
    LoopWait& operator=(const LoopWait&) = default;
};

}  // namespace lumora
