#include "playback/movie_clock.h"

#include <algorithm>
#include <cmath>

namespace lumora {
namespace {

constexpr std::int64_t kMicrosecondsPerSecond = 1000000;

}  // namespace

MovieClock::MovieClock(double rate, MicrosecondSource now) : rate_(rate > 0.0 ? rate : 0.0), now_(now) {}

void MovieClock::Start() {
    if (started_) return;
    started_ = true;
    origin_us_ = now_();
}

void MovieClock::Pause() {
    if (!started_ || paused_) return;
    paused_ = true;
    paused_at_us_ = now_();
}

void MovieClock::Resume() {
    if (!paused_) return;
    paused_ = false;
    origin_us_ += now_() - paused_at_us_;
}

std::int64_t MovieClock::Elapsed(std::int64_t now) const {
    if (!started_) return 0;
    return (paused_ ? paused_at_us_ : now) - origin_us_;
}

std::int64_t MovieClock::FramesToStep() {
    const std::int64_t now = now_();
    if (paced() && started_ && !phased_) {
        phased_ = true;
        // The movie's frames begin half a shown frame before the shown frames that first show them,
        // not on them (half a movie frame at most, should the first shown frame have been slow).
        // On a screen whose rate is a multiple of the movie's the shown frames then fall mid-way
        // between the frames' beginnings, and the small jitter of their times changes no hold:
        // 4, 4, 4 shown frames per movie frame rather than 3, 5, 4.
        const auto half_movie_frame = static_cast<std::int64_t>(0.5 * kMicrosecondsPerSecond / rate_);
        phase_us_ = std::min(Elapsed(now) / 2, half_movie_frame);
    }
    const std::int64_t elapsed = Elapsed(now);
    stepped_at_us_ = elapsed;
    std::int64_t steps = 1;
    if (paced()) {
        // Frame k of the movie runs from k / rate to (k + 1) / rate seconds after the start, less
        // the phase.
        const auto due = static_cast<std::int64_t>(std::floor(static_cast<double>(elapsed + phase_us_) * rate_ /
                                                              static_cast<double>(kMicrosecondsPerSecond)));
        // A clock that went back (it never should) holds the frame rather than stepping backwards.
        steps = due > due_ ? due - due_ : 0;
        if (due > due_) due_ = due;
    }
    stepped_ += steps;
    return steps;
}

double MovieClock::PlayedRate() const {
    // Paced, the movie keeps the clock's rate by construction; a count over a short run would
    // only add its rounding.
    if (paced()) return rate_;
    if (stepped_at_us_ < kMicrosecondsPerSecond) return 0.0;
    return static_cast<double>(stepped_) * static_cast<double>(kMicrosecondsPerSecond) /
           static_cast<double>(stepped_at_us_);
}

}  // namespace lumora
