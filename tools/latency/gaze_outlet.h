#pragma once

#include <cstdint>

namespace lumora {

// Where lumora-latency's gaze samples go: lumora's TCP gaze source, or the publisher of a Pupil Core
// tracker that lumora subscribes to. The switch timer paces and times the samples the same way for
// either.
class GazeOutlet {
public:
    virtual ~GazeOutlet() = default;

    // Hands one sample (movie pixels) on without waiting: true when it went out whole, false when
    // it was dropped because the way to lumora is full. Throws lumora::Failure when the way has gone.
    virtual bool Send(int32_t x, int32_t y) = 0;
};

}  // namespace lumora
