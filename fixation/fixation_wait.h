#pragma once

namespace lumora {

// Asked between short slices of a wait for a gaze sample, so that a silent source never holds the
// run: the one who asked for the sample reads its keys and signals meanwhile.
class FixationWait {
public:
    // False once the wait is to end without a sample (Escape, SIGINT or SIGTERM).
    virtual bool KeepWaiting() = 0;

protected:
    FixationWait() = default;
    ~FixationWait() = default;
    FixationWait(const FixationWait&) = default;
    FixationWait& operator=(const FixationWait&) = default;
};

}  // namespace lumora
