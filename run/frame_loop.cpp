#include "run/frame_loop.h"

#include "parameters/decoded_frame_names.h"
#include "setup/engine_objects.h"
#include "setup/run_plan.h"
#include "run/fixation_log.h"
#include "playback/movie.h"
#include "run/timing_log.h"
#include "run/converted_rows.h"
#include "run/timing_summary.h"
#include "base/failure.h"
#include "base/log_file.h"
#include "display/cursor_guard.h"
#include "display/display.h"
#include "display/keyboard_input.h"
#include "display/offscreen_surface.h"
#include "display/video_mode.h"
#include "engine/plane_pyramids.h"
#include "files/bmp.h"
#include "fixation/fixation_source.h"
#include "platform/run_clock.h"
#include "platform/process_age.h"
#include "platform/stop_signals.h"

namespace lumora {
namespace {

// PC scan-code set 1 make codes of the keys the loop answers.
constexpr int kKeyEscape = 0x01;
constexpr int kKeyR = 0x13;
constexpr int kKeyT = 0x14;
constexpr int kKeyC = 0x2E;
constexpr int kKeySpace = 0x39;

void ThrowDisplayErrorUnless(int succeeded) {
    if (!succeeded) throw Failure(GetDisplayError());
}

}  // namespace

FrameLoop::FrameLoop(const FrameLoopObjects& objects)
    : objects_(objects),
      overlay_shown_(objects.plan.overlay.shown),
      clock_(objects.clock),
      gaze_read_timer_(objects.clock, present_timing_),
      meter_(objects.clock),
      movie_clock_(objects.plan.movie_rate, objects.clock),
      pacer_(objects.clock, meter_),
      threads_(objects.plan.threads),
      foveation_(objects.log, PyramidsOf(objects.engine.pyramids()), objects.engine.masks(), objects.plan.foveation,
                 &threads_),
      off_movie_gaze_(objects.movie.width(), objects.movie.height()) {
    // A screen that paces the presents at its refresh and says its rate gives the period outright;
    // any other has it measured.
    present_timing_.SetRefreshRate(objects_.screen.presents_wait_for_refresh ? objects_.screen.video.mode().refresh_rate
                                                                             : 0);
    if (objects_.movie.decoded_as_played()) objects_.records.summary.CountDecoderLateness();
}

void FrameLoop::Run() {
    for (;;) {
        if (objects_.movie.stepper().loops_left() == 0) return;
        // SIGINT or SIGTERM ends the run between two frames, as Escape does.
        if (StopRequested()) return;
        if (!ReadAndActOnKey()) return;

        // While paused the screen keeps the last frame and the keyboard is polled without a pause.
        if (paused_) {
            held_by_pause_ = true;
            continue;
        }
        if (held_by_pause_) {
            held_by_pause_ = false;
            present_timing_.HeldUntil(clock_.NowMicroseconds());
        }
        if (objects_.late_gaze && !gaze_read_timer_.Wait(*this)) return;
        if (paused_) continue;
        if (!ProduceFrame()) return;
    }
}

bool FrameLoop::ReadAndActOnKey() {
    int key = -1;
    if (!ReadKey(&key)) throw Failure("Could not get input key");
    if (key == kKeyC) objects_.screen.cursor.Toggle();
    if (key == kKeyR) meter_.Reset();
    if (key == kKeyEscape) return false;
    if (key == kKeySpace) {
        paused_ = !paused_;
        meter_.Reset();
        // The movie stands still with the screen and goes on where it stopped.
        if (paused_) {
            movie_clock_.Pause();
        } else {
            movie_clock_.Resume();
        }
    }
    if (key == kKeyT) overlay_shown_ = !overlay_shown_;
    return true;
}

bool FrameLoop::KeepWaiting() { return !StopRequested() && ReadAndActOnKey(); }

bool FrameLoop::ProduceFrame() {
    Movie& movie = objects_.movie;
    const VideoGeometry& video = objects_.plan.video;
    const int controller = objects_.plan.controller;

    FrameTiming timing;
    timing.work_start_us = clock_.NowMicroseconds();
    // A source that keeps the frame waiting (a silent client) gives way to Escape and the stop
    // signals: the frame is then not shown.
    if (!objects_.fixation.Query(video, objects_.screen.monitor_left, objects_.screen.monitor_top, *this)) {
        return false;
    }
    const int x = objects_.fixation.x();
    const int y = objects_.fixation.y();
    off_movie_gaze_.Count(x, y);

    // A picture of the movie's own size that lies wholly on the screen is converted straight into
    // the back buffer, and only the border around it is cleared: one pass over the frame instead
    // of four. Saved frames keep the offscreen surface, whose rows the bitmaps are written with.
    const int picture_width = objects_.plan.rectangle_width();
    const int picture_height = objects_.plan.rectangle_height();
    DisplaySurface picture;
    const bool in_place = !objects_.records.decoded_frames.enabled() && picture_width == movie.width() &&
                          picture_height == movie.height() &&
                          GetBackBufferRegion(controller, video.x1, video.y1, picture_width,
                                              picture_height, &picture);
    if (in_place) {
        ThrowDisplayErrorUnless(ClearBackBufferOutside(controller, 0, video.x1, video.y1,
                                                       picture_width, picture_height));
    } else {
        ThrowDisplayErrorUnless(ClearBackBuffer(controller, 0));
    }

    const bool grey = movie.grey();
    const FramePlanes planes{movie.YPlane(), grey ? nullptr : movie.UPlane(), grey ? nullptr : movie.VPlane()};
    const SourceFrame source = movie_frame_held_ ? SourceFrame::Held : SourceFrame::New;
    PlanePyramids& pyramids = objects_.engine.pyramids();
    OffscreenSurface& surface = objects_.screen.surface;
    const int bytes_per_pixel = (PixelFormatBits(objects_.screen.video.mode().pixel_format) + 7) / 8;
    std::uint8_t* const pixels = in_place ? picture.pixels : surface.pixels();
    const int pitch = in_place ? picture.pitch : surface.pitch();
    const std::uint8_t* const y_plane = pyramids.OutputPlane(Plane::Y);
    const std::uint8_t* const u_plane = grey ? nullptr : pyramids.OutputPlane(Plane::U);
    const std::uint8_t* const v_plane = grey ? nullptr : pyramids.OutputPlane(Plane::V);
    // Each band of the frame is converted as soon as it is made, while it is in the cache. The screen's
    // modes all have pixels of 1, 3 or 4 bytes, which the conversion takes.
    ConvertedRows converted(pixels, movie.width(), movie.height(), pitch, y_plane, u_plane, v_plane, bytes_per_pixel,
                            grey ? 1 : 0);
    foveation_.Run(planes, x, y, source, &converted);

    if (!in_place) {
        ThrowDisplayErrorUnless(BlitToBackBuffer(controller, surface.surface(), video.x1, video.y1, picture_width,
                                                 picture_height));
    }

    objects_.records.fixations.Write(x, y, 1);
    if (overlay_shown_) DrawOverlay(x, y);
    if (objects_.records.decoded_frames.enabled()) SaveDecodedFrame();

    timing.work_end_us = clock_.NowMicroseconds();
    ThrowDisplayErrorUnless(FlipPages(controller));
    timing.present_us = clock_.NowMicroseconds();
    timing.realtime_us = clock_.RealtimeMicroseconds();
    // What a user waits from launching the program to its first frame on the screen.
    if (frames_shown_ == 0) objects_.records.summary.SetStartup(MicrosecondsSinceProcessStart());
    // The movie's time begins when its first frame is on the screen: the first frame's work, slower
    // than the rest, takes none of frame 0's time.
    movie_clock_.Start();
    RecordTiming(timing, x, y);

    const bool go_on = pacer_.Wait(objects_.plan.output_fps, *this);
    // The refreshes that pass while the rate is held down are not the next frame's to miss.
    if (pacer_.held()) present_timing_.HeldUntil(clock_.NowMicroseconds());
    RefreshShownRate();

    // A frame that was shown is counted even when the wait after it ended the run. The movie clock
    // is read after the pacing, when the next frame's work is about to begin.
    // The screen does not wait for a movie decoded as it plays: a frame not decoded in time is
    // stood in for by the one shown. With a movie rate the steps not taken are owed, so that the
    // movie catches up with its clock once the decoder does, as a slow screen's movie does;
    // without one the movie goes on from the frame shown.
    std::int64_t movie_steps = movie_clock_.FramesToStep();
    if (movie_clock_.paced()) movie_steps += owed_movie_steps_;
    const std::int64_t stepped = movie.StepUnlessLate(movie_steps);
    owed_movie_steps_ = movie_clock_.paced() ? movie_steps - stepped : 0;
    movie_steps_ += stepped;
    movie_frame_held_ = stepped == 0;
    movie_late_ = stepped < movie_steps;
    if (movie_late_ && !warned_late_) {
        warned_late_ = true;
        objects_.log.Print("Warning: the movie's decoding fell behind the screen; each frame it is late for shows "
                           "the movie frame before again (the timing record's movie_late column)\n");
    }
    meter_.CountFrame();
    return go_on;
}

void FrameLoop::RecordTiming(FrameTiming& timing, int x, int y) {
    const std::int64_t previous_present = present_timing_.last_present_us();
    timing.frame = frames_shown_++;
    timing.movie_frame = objects_.movie.stepper().current();
    timing.movie_step = movie_steps_;
    timing.movie_late = movie_late_;
    timing.gaze_x = x;
    timing.gaze_y = y;
    timing.sample_us = objects_.fixation.sample_time();
    timing.has_tracker_time = objects_.fixation.tracker_time(timing.tracker_time);
    timing.interval_us = previous_present == 0 ? 0 : timing.present_us - previous_present;
    timing.missed = present_timing_.Record(timing.present_us, timing.work_end_us - timing.work_start_us,
                                           gaze_read_timer_.waited());
    gaze_read_timer_.FrameShown(timing.missed);
    // Counted before the row is written: a frame whose row fails was still shown.
    objects_.records.summary.Add(timing, present_timing_.period_us());
    objects_.records.timing.Write(timing);
}

void FrameLoop::DrawOverlay(int x, int y) {
    const OverlayPlan& plan = objects_.plan.overlay;
    overlay_.Clear();
    if (!plan.title.empty()) overlay_.AddLine("%s", plan.title.c_str());
    if (objects_.movie.frames() > 1) overlay_.AddLine("frame %d", objects_.movie.stepper().current());
    overlay_.AddLine("%.1f fps", shown_fps_);
    overlay_.AddLine("%d, %d", x, y);
    overlay_.Draw(objects_.plan.controller, plan.x, plan.y, plan.foreground, plan.background);
}

void FrameLoop::SaveDecodedFrame() {
    const char* name = objects_.records.decoded_frames.Format(objects_.movie.stepper().current());
    objects_.log.Print("Writing %s\n", name);

    BitmapFormat format = BitmapFormat::Grey8;
    if (!ConvertPixelLayout(objects_.screen.video.mode().pixel_format, format)) throw Failure("Unknown Vexel pixel format");
    // The bitmap borrows the converted frame: the picture without the overlay.
    OffscreenSurface& surface = objects_.screen.surface;
    Bitmap frame;
    frame.width = objects_.movie.width();
    frame.height = objects_.movie.height();
    frame.stride = surface.pitch();
    frame.pixels = surface.pixels();
    frame.format = format;
    if (!WriteBitmap(&frame, name)) throw Failure("Could not save the decoded frame to a bitmap");
}

void FrameLoop::RefreshShownRate() {
    const std::uint32_t now = TickMilliseconds(clock_);
    if (!rate_refreshed_once_) {
        rate_refreshed_once_ = true;
        last_rate_update_ = now;
    }
    if (now - last_rate_update_ > 1000u) {
        last_rate_update_ = now;
        shown_fps_ = meter_.Rate();
    }
}

}  // namespace lumora
