#pragma once

#include <cstdint>

#include "platform/monotonic_clock.h"

namespace lumora {

// Which movie frame the screen shows while the screen keeps its own pace: with a movie rate the
// movie moves on with the clock, so that a 30 Hz movie on a 120 Hz screen holds each movie frame
// for about four shown frames, and a screen slower than the movie skips frames rather than slowing
// the movie down. Without a rate the movie steps once per shown frame, whatever the time.
//
// The clock also measures the rate the movie was played at, pauses left out, for the warning about
// a movie played at another rate than its own.
class MovieClock {
public:
    using MicrosecondSource = std::int64_t (*)();

    // `rate` movie frames per second; 0 or less: one movie frame per shown frame. `now` is read for
    // every time the clock needs (a fake one in tests).
    explicit MovieClock(double rate = 0.0, MicrosecondSource now = &MonotonicMicroseconds);

    // The first shown frame is on the screen: movie frame 0 starts about now (see FramesToStep).
    // Later calls do nothing.
    void Start();
    // The movie's time stands still from Pause to Resume, as the screen does.
    void Pause();
    void Resume();

    // After a shown frame: how many movie frames to step past before the next shown frame, the
    // movie frames whose time has come since the last call (0 while a frame holds). Always 1
    // without a rate.
    std::int64_t FramesToStep();

    // The rate the movie was played at: with a rate, that rate; without, the movie frames stepped
    // past per second of playback, pauses left out, up to the last FramesToStep, and 0 until a
    // second has been played, before which the count says little.
    double PlayedRate() const;

    double rate() const { return rate_; }
    bool paced() const { return rate_ > 0.0; }

private:
    // Microseconds of playback from Start to `now`, pauses left out.
    std::int64_t Elapsed(std::int64_t now) const;

    double rate_;
    MicrosecondSource now_;
    bool started_ = false;
    bool paused_ = false;
    bool phased_ = false;            // the phase is set, at the first FramesToStep
    std::int64_t phase_us_ = 0;      // how long before the origin movie frame 1's time is counted from
    std::int64_t origin_us_ = 0;     // when movie frame 0 began, moved on by every pause
    std::int64_t paused_at_us_ = 0;  // while paused
    std::int64_t due_ = 0;           // movie frames the clock had reached at the last FramesToStep
    std::int64_t stepped_ = 0;       // movie frames stepped past in all
    std::int64_t stepped_at_us_ = 0; // the playback time of the last FramesToStep
};

}  // namespace lumora
