#pragma once

#include <cstdint>

#include "setup/setup_warnings.h"
#include "run/frame_pacer.h"
#include "run/frame_rate_meter.h"
#include "run/gaze_read_timer.h"
#include "run/loop_wait.h"
#include "run/present_timing.h"
#include "display/text_overlay.h"
#include "engine/frame_foveation.h"
#include "fixation/fixation_wait.h"
#include "platform/worker_threads.h"
#include "playback/movie_clock.h"

namespace lumora {

class CursorGuard;
class DecodedFrameNames;
class EngineObjects;
class FixationLog;
class TimingLog;
class TimingSummary;
struct FrameTiming;
class FixationSource;
class LogFile;
class Movie;
class OffscreenSurface;
class RunClock;
class VideoMode;
struct RunPlan;

// The screen as the run set it up.
struct RunScreen {
    VideoMode& video;
    OffscreenSurface& surface;
    CursorGuard& cursor;
    // The display's corner on the desktop, from which the cursor's position is counted.
    int monitor_left;
    int monitor_top;
    // Whether the screen's presents wait for its refresh, so that the mode's refresh rate is the
    // rhythm of the presents.
    bool presents_wait_for_refresh;
};

// What the run writes as its frames are shown.
struct RunRecords {
    FixationLog& fixations;
    TimingLog& timing;
    TimingSummary& summary;
    DecodedFrameNames& decoded_frames;
};

// What the frame loop works on: the run's plan and objects, borrowed for the loop's whole life.
struct FrameLoopObjects {
    const RunPlan& plan;
    LogFile& log;
    Movie& movie;
    FixationSource& fixation;
    EngineObjects& engine;
    RunScreen screen;
    RunRecords records;
    // The run's one clock: the pacing, the meter, the late gaze read and the timing record.
    RunClock& clock;
    // Whether to wait before the gaze read so that the frame's work ends just before the refresh.
    bool late_gaze;
};

// Produces the picture: per iteration at most one key, the wait for a late gaze read, the
// fixation, the foveated frame converted and stretched onto the screen, the fixation log record,
// the overlay, the decoded frame, the flip, the timing record, the pacing and the step to the next
// frame: the next movie frame, or with a movie rate the one the movie clock has reached, which
// may be the same frame again (its pyramids are then kept) or one further on. Construction is the
// loop's set-up; destruction frees the full-vision-loss rings, then the overlay.
class FrameLoop : private LoopWait {
public:
    explicit FrameLoop(const FrameLoopObjects& objects);
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    // Runs until Escape is read, SIGINT or SIGTERM arrives, or the movie's loops are used up.
    // Throws the failing step's text.
    void Run();

    // Sum over every plane of every frame of its bit count / 8.
    std::int64_t total_bytes() const { return foveation_.total_bytes(); }
    const OffMovieGazeCount& off_movie_gaze() const { return off_movie_gaze_; }
    // Movie frames per second as played (see MovieClock::PlayedRate); 0 while not known.
    double played_movie_rate() const { return movie_clock_.PlayedRate(); }

private:
    // Each returns false when the run is to end (Escape, or SIGINT or SIGTERM).
    bool ProduceFrame();
    bool ReadAndActOnKey();
    // Between the slices of every wait (the fixation, the late gaze read, the pacing): the keys are
    // read and acted on.
    bool KeepWaiting() override;
    bool paused() const override { return paused_; }
    // Fills in the rest of the frame's timing, feeds the refresh measurement and the summary, and
    // writes the record.
    void RecordTiming(FrameTiming& timing, int x, int y);
    void DrawOverlay(int x, int y);
    void SaveDecodedFrame();
    void RefreshShownRate();

    FrameLoopObjects objects_;
    // The overlay is drawn while this is set; T flips it.
    bool overlay_shown_;
    double shown_fps_ = 0.0;
    bool paused_ = false;
    bool rate_refreshed_once_ = false;
    // Set while paused: the next frame's timing starts when the pause ends.
    bool held_by_pause_ = false;
    int frames_shown_ = 0;
    RunClock& clock_;
    PresentTiming present_timing_;
    GazeReadTimer gaze_read_timer_;
    std::uint32_t last_rate_update_ = 0;
    FrameRateMeter meter_;
    MovieClock movie_clock_;
    // The next shown frame shows the movie frame of the last one again.
    bool movie_frame_held_ = false;
    // The movie's steps so far, for the timing record.
    std::int64_t movie_steps_ = 0;
    // The next shown frame holds the movie frame because the next one was not decoded in time.
    bool movie_late_ = false;
    // With a movie rate: the movie frames the clock reached that a late decoder kept from being shown.
    std::int64_t owed_movie_steps_ = 0;
    bool warned_late_ = false;
    FramePacer pacer_;
    TextOverlay overlay_;
    WorkerThreads threads_;
    FrameFoveation foveation_;
    OffMovieGazeCount off_movie_gaze_;
};

}  // namespace lumora
