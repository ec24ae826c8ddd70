#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "tools/latency/latency_options.h"

namespace lumora {

class GazeOutlet;
class ScreenProbe;

// One gaze switch as the screen showed it.
struct SwitchTiming {
    int target = 0;                   // 0: A, 1: B
    std::optional<double> latency_ms;  // none: never seen
};

// Moves the gaze between A and B through the outlet and watches one screen pixel. The current
// point is sent over and over at a steady pace the whole time (lumora takes the newest sample per
// frame, so every frame has to find a fresh one); a switch counts from the moment the first whole
// sample of the new point went out to the first read of the pixel that is nearer to the new
// point's colour than to the old one's. Times are microseconds of the monotonic clock.
class SwitchTimer {
public:
    SwitchTimer(GazeOutlet& outlet, ScreenProbe& probe, const LatencyOptions& options, int probe_x, int probe_y);

    // Alternates between A and B until the pixel settles on one colour for A and another for B,
    // which also waits out lumora's start-up. Throws lumora::Failure when it changes no more
    // (nothing shown at the probe, or A and B look alike there) or never settles.
    void Calibrate();
    uint32_t colour(int point) const { return colours_[point]; }

    // Each switch right after the previous one appeared (after a random pause of up to 20 ms, so
    // that switches fall at every phase of the frame). Throws lumora::Failure when a switch does
    // not appear within the time-out.
    std::vector<SwitchTiming> StopAndWait();
    // A switch every hold time at the stream rate; a switch not seen before the next one (or the
    // end) is never seen.
    std::vector<SwitchTiming> Stream();

private:
    struct Reading {
        uint32_t rgb;
        int64_t at;
    };

    // Sends the current point when a sample is due, then reads the pixel.
    Reading Step();
    // Makes `point` the current one; `now` sends its first sample at once rather than when the
    // pace next asks for one.
    void SwitchTo(int point, bool now);
    // Steps until the pixel differs from `from`, then until it has held still for a while; the
    // colour it settled on. Throws once `deadline` has passed.
    uint32_t SettleAfterChange(uint32_t from, int64_t deadline);
    bool ShowsTarget(uint32_t rgb, int target) const;

    GazeOutlet& outlet_;
    ScreenProbe& probe_;
    GazePoint points_[2];
    int probe_x_;
    int probe_y_;
    int64_t period_ns_;  // in nanoseconds, so that the pace keeps its rate over a long run
    int64_t hold_us_;
    int64_t timeout_us_;
    int switches_;
    int current_ = 0;
    int64_t next_send_ns_ = 0;
    std::optional<int64_t> first_sent_;  // of the current point, since the switch to it
    uint32_t colours_[2] = {};
};

}  // namespace lumora
