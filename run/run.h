#pragma once

#include <optional>
#include <string>

#include "fixation/gaze_source_address.h"

#include "platform/worker_threads.h"
#include "setup/movie_rate_option.h"

namespace lumora {

class LogFile;
struct Parameters;

// What a run takes from lumora's command line rather than from the parameter file.
struct RunOptions {
    std::string timing_log;  // the per-frame timing record; empty: none
    // Wait before reading the gaze so that the frame's work ends just before the refresh, where the
    // screen's presents wait for it.
    bool late_gaze = true;
    // Play the movie from disk even when it would fit in memory.
    bool stream = false;
    // Decode a decoded movie whole before the run instead of as it plays.
    bool preload = false;
    // A movie decoded from another format keeps its samples as stored, without the conversion to
    // the display's full-range BT.601.
    bool keep_range = false;
    // A movie decoded from another format keeps its stored orientation instead of being turned
    // upright as its display matrix asks.
    bool keep_rotation = false;
    // A decoded movie's damage (concealed or undecodable frames, a cut, a gap in an image sequence)
    // fails the run instead of a warning.
    bool strict = false;
    // Threads that share each frame's work; 1 does it all on the frame loop's thread.
    int threads = DefaultWorkerThreadCount();
    // The movie's pace, the screen keeping its own; unset: one movie frame per shown frame.
    MovieRate movie_rate;
    // The eye tracker named by --gaze, in place of the parameter file's fixation_src.
    std::optional<GazeSourceAddress> gaze;
};

// One run: brings up the movie, the fixation source and log, the map and its masks, the pyramids,
// the screen, the cursor and the keyboard, in that order; runs the frame loop; prints the bits per
// pixel and, after at least one frame, the timing summary; and releases everything in the reverse
// order. A run that a failure ends after its first frame prints the summary too, once everything is
// released and before the failure leaves. On a failure everything that exists is
// released in reverse order before the failure leaves, so the desktop is back before the message
// is shown. The run's plan (the screen's rectangle and depth, the engine's settings, the pace) is
// worked out once from `parameters`, which the run leaves as they were read.
void PerformRun(const Parameters& parameters, LogFile& log, const RunOptions& options);

}  // namespace lumora
