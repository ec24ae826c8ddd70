#pragma once

#include <cstdint>

#include "run/age_histogram.h"

namespace lumora {

class LogFile;
struct FrameTiming;

// What a lab quotes of a run's timing, counted over every frame shown whether or not the timing
// record is written: the frames, the refreshes they missed, the gaze's age at the present, the
// intervals between presents and the refresh period. Its storage is sized at construction, so
// counting a frame allocates nothing; it lives outside the run's objects, so that a run ended by
// a failure still prints it after everything else is released.
class TimingSummary {
public:
    // One frame shown; `period_us` is the refresh period known at its present (0 while unknown).
    void Add(const FrameTiming& timing, std::int64_t period_us);
    std::int64_t frames() const { return frames_; }

    // After at least one frame, and only once, prints
    // "Timing: N frames, M missed refreshes, gaze age at present: median A ms, 95th percentile B ms;
    // frame interval: median C ms, 95th percentile D ms, maximum E ms; refresh period F ms"
    // ("refresh period unknown" while none was known), then the start-up time when it was set
    // (SetStartup), and for a movie decoded as it plays "; decoder late on L refreshes" (the frames that showed a movie frame again for it). The
    // percentiles are the lower edges of 0.1 ms buckets; the maximum and the period are exact.
    // Without a frame it prints nothing.
    void Print(LogFile& log);

    // The movie is decoded as it plays: the line counts the refreshes its decoder was late for.
    void CountDecoderLateness() { decoded_as_played_ = true; }
    // The first frame was on the screen `us` after the program's start: the line says so
    // ("; first frame S.SS s after the start", before the decoder's count). Negative: not known.
    void SetStartup(std::int64_t us) { startup_us_ = us; }

private:
    std::int64_t frames_ = 0;
    std::int64_t missed_ = 0;
    std::int64_t late_ = 0;
    bool decoded_as_played_ = false;
    std::int64_t startup_us_ = -1;
    AgeHistogram gaze_ages_;
    AgeHistogram intervals_;
    std::int64_t longest_interval_us_ = 0;
    std::int64_t period_us_ = 0;
    bool printed_ = false;
};

}  // namespace lumora
