#include "run/run.h"

#include <cstdio>
#include <optional>
#include <string>

#include "parameters/decoded_frame_names.h"
#include "engine/map_value_levels.h"
#include "engine/resolution_map.h"
#include "setup/engine_objects.h"
#include "setup/input_kind.h"
#include "setup/run_plan.h"
#include "run/fixation_log.h"
#include "run/frame_loop.h"
#include "playback/movie.h"
#include "parameters/parameters.h"
#include "parameters/run_files.h"
#include "setup/setup_warnings.h"
#include "run/timing_log.h"
#include "run/timing_summary.h"
#include "run/video_rectangle.h"
#include "base/failure.h"
#include "base/log_file.h"
#include "display/cursor_guard.h"
#include "display/display.h"
#include "display/keyboard_input.h"
#include "display/offscreen_surface.h"
#include "display/video_mode.h"
#include "fixation/fixation_drivers.h"
#include "fixation/fixation_source.h"
#include "platform/monotonic_clock.h"
#include "platform/stop_signals.h"

namespace lumora {
namespace {

// The keyboard for the length of a run.
class KeyboardSession {
public:
    KeyboardSession() {
        if (!InitKeyboard()) throw Failure("Could not initialize keyboard");
        held_ = true;
    }
    ~KeyboardSession() {
        if (held_ && !ReleaseKeyboard()) std::printf("Could not release keyboard\n");
    }
    KeyboardSession(const KeyboardSession&) = delete;
    KeyboardSession& operator=(const KeyboardSession&) = delete;

    void Release() {
        if (!held_) return;
        held_ = false;
        if (!ReleaseKeyboard()) throw Failure("Could not release keyboard");
    }

private:
    bool held_ = false;
};

FixationSettings FixationSettingsOf(const Parameters& parameters, const Movie& movie, const RunOptions& options) {
    FixationSettings settings;
    settings.kind = parameters.fixation_kind;
    settings.file_name = parameters.fixation_src_filename;
    settings.library_name = parameters.fixation_src_dll_filename;
    settings.serial_port = parameters.fixation_src_serial_port;
    settings.network_port = parameters.fixation_src_network_port;
    settings.movie_width = movie.width();
    settings.movie_height = movie.height();
    if (options.gaze) {
        settings.kind = KindOfTracker(options.gaze->protocol);
        settings.tracker = *options.gaze;
    }
    return settings;
}

// The run itself; `summary` counts its frames.
void RunWithSummary(const Parameters& parameters, LogFile& log, const RunOptions& options, TimingSummary& summary) {
    CheckInputKind(parameters);
    // Before anything is read or written: a record must never replace what the run reads.
    std::vector<RoleOfFile> outputs = OutputFilesOf(parameters);
    outputs.push_back({"timing log", options.timing_log});
    RefuseOutputsThatAreInputs(outputs, InputFilesOf(parameters));
    // Checked before the long movie load, so that a bad pattern costs nothing.
    DecodedFrameNames decoded_names(parameters.decoded_output_filename);
    // The map's header too: a map of the wrong format is reported before the movie is loaded (and
    // before a network fixation source waits for its client), with the lines its own turn prints.
    CheckResolutionMapFile(log, parameters.resmap_filename);

    // Every object below is released in the reverse order of its creation: explicitly, with its
    // failure reported, by the shutdown sequence; by its destructor when a failure unwinds the run.
    Movie movie;
    movie.Load(log, parameters.input_filename, parameters.loops, parameters.reverse != 0,
               options.stream    ? MovieReading::Streamed
               : options.preload ? MovieReading::Preloaded
                                 : MovieReading::Automatic,
               {.keep_range = options.keep_range,
                .keep_rotation = options.keep_rotation,
                .strict = options.strict});

    // Before the fixation source, which may wait long for its client.
    const double movie_rate = MovieFramesPerSecond(options.movie_rate, movie.frame_rate());
    if (movie_rate > 0) {
        log.Print("Movie frames advance at %.3f per second; the screen keeps its own pace.\n", movie_rate);
    } else if (movie.variable_frame_rate()) {
        log.Print("Warning: without --movie-rate the movie steps one frame per shown frame, whatever its frames' "
                  "durations; --movie-rate auto plays it at its average rate.\n");
    }

    std::optional<FixationSource> fixation;
    fixation.emplace(FixationSettingsOf(parameters, movie, options), log, DisplayCursorAccess());
    // SIGINT or SIGTERM while the source waited for its client (or earlier): the run ends before
    // any frame, before the screen changes and without touching the fixation log, as a run
    // without loops does.
    if (StopRequested()) {
        log.Print("%.4f bits/pixel\n", BitsPerPixel(0, 0, movie.width(), movie.height()));
        fixation.reset();
        movie.Release();
        return;
    }

    FixationLog fixation_log;
    fixation_log.Open(parameters.fixation_log_filename, log);

    TimingLog timing_log;
    timing_log.Open(options.timing_log, log);

    const RunPlan plan = PlanRun(parameters, movie, movie_rate, options.threads);
    const int rectangle_width = plan.rectangle_width();
    const int rectangle_height = plan.rectangle_height();
    WarnIfStretched(log, movie.width(), movie.height(), rectangle_width, rectangle_height);
    WarnIfScaled(log, movie.width(), movie.height(), rectangle_width, rectangle_height, parameters.video_width,
                 parameters.video_height);

    // The map, the viewing distance, the masks, the pyramids.
    EngineObjects engine(log, parameters, movie, [&](const ResolutionMap& map) {
        const double distance = ViewingDistance(map.bitmap().width, parameters.screen_width_cm,
                                                parameters.video_width, parameters.resmap_degrees);
        log.Print("Viewing distance for this %.2f degree resolution map is %.2f cm.\n", parameters.resmap_degrees,
                  distance);
        // Only a geometry the lab gave says anything about its viewers' degrees.
        if (parameters.screen_width_given && parameters.resmap_degrees_given) {
            ReportPixelsPerDegree(log, distance, parameters.screen_width_cm, parameters.video_width, movie.width(),
                                  movie.height(), rectangle_width, rectangle_height);
            // The pyramid's samples are movie pixels, so its levels' cutoffs follow the movie as shown
            // (across the screen, the way resmap_degrees measures the map).
            const double screen = ScreenPixelsPerDegree(distance, parameters.screen_width_cm, parameters.video_width);
            if (screen > 0 && movie.width() > 0 && rectangle_width > 0) {
                const std::string table = MapValueTable(screen * movie.width() / rectangle_width,
                                                        parameters.pyramid_levels, parameters.criterion,
                                                        parameters.mask_threshold);
                log.Print("%s", table.c_str());
            }
        }
        WarnIfMapCannotFollowGaze(log, map.bitmap().width, map.bitmap().height, movie.width(), movie.height());
    });

    // The screen may set another depth than the one asked for; its mode says which.
    int bits_per_pixel = plan.bits_per_pixel;
    VideoMode video(log, plan.video.screen_width, plan.video.screen_height, bits_per_pixel, plan.controller);

    OffscreenSurface surface(plan.controller, movie.width(), movie.height(), video.mode().bits_per_pixel,
                             video.mode().pixel_format);

    std::optional<CursorGuard> cursor;
    cursor.emplace(parameters.cursor);

    int monitor_left = 0;
    int monitor_top = 0;
    if (!GetMonitorOrigin(plan.controller, &monitor_left, &monitor_top)) {
        throw Failure(GetDisplayError());
    }

    KeyboardSession keyboard;

    MonotonicClock clock;
    std::optional<FrameLoop> loop;
    const bool presents_wait_for_refresh = CurrentDisplayBackend()->PresentWaitsForRefresh();
    const bool late_gaze = options.late_gaze && presents_wait_for_refresh;
    loop.emplace(FrameLoopObjects{
        plan, log, movie, *fixation, engine,
        RunScreen{video, surface, *cursor, monitor_left, monitor_top, presents_wait_for_refresh},
        RunRecords{fixation_log, timing_log, summary, decoded_names}, clock, late_gaze});
    loop->Run();

    // Before the bits-per-pixel line, the run's result line.
    loop->off_movie_gaze().Report(log);
    WarnIfPlayedAtAnotherRate(log, movie.frame_rate(), loop->played_movie_rate());
    log.Print("%.4f bits/pixel\n",
              BitsPerPixel(loop->total_bytes(), movie.frames_shown(), movie.width(), movie.height()));
    // After the bits-per-pixel line, which readers of the log take as the run's result line. Only
    // a run asked for its timing prints it, so that every other run's console stays as it was.
    if (!options.timing_log.empty()) summary.Print(log);
    loop.reset();
    keyboard.Release();
    cursor.reset();
    surface.Release();
    video.Release();
    engine.Release();
    timing_log.Close();
    fixation_log.Close();
    fixation.reset();
    movie.Release();
}

}  // namespace

void PerformRun(const Parameters& parameters, LogFile& log, const RunOptions& options) {
    // Outside the run's objects: a run that a failure ends after its first frame (a client that
    // closed the connection, a record that could not be written) still reports its timing, once
    // everything is released and before the failure's message.
    TimingSummary summary;
    try {
        RunWithSummary(parameters, log, options, summary);
    } catch (...) {
        if (!options.timing_log.empty()) summary.Print(log);
        throw;
    }
}

}  // namespace lumora
