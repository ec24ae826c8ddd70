// lumora-foveate: foveates a movie without a screen, as the program would show it, and writes the
// result as a LUV movie or, through FFmpeg's libraries, as a movie in any container. It reads the
// program's parameter file (same keywords and defaults; no dialogs, no log file), takes the fixation
// of every frame from the fixation file (or --gaze) or the movie's centre, reports how many frames
// per second the foveation ran at and the whole render did, and ends with the program's
// bits-per-pixel line.

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "setup/engine_objects.h"
#include "setup/engine_settings.h"
#include "setup/input_kind.h"
#include "playback/movie.h"
#include "parameters/parameters.h"
#include "parameters/run_files.h"
#include "setup/setup_warnings.h"
#include "base/failure.h"
#include "base/log_file.h"
#include "base/progress_bar.h"
#include "base/run_tool.h"
#include "engine/frame_foveation.h"
#include "fixation/file_driver.h"
#include "media/movie_encoder.h"
#include "platform/monotonic_clock.h"
#include "platform/stop_signals.h"
#include "platform/temporary_file.h"
#include "tools/foveate/foveate_command_line.h"
#include "tools/foveate/foveated_output.h"
#include "tools/arguments/file_names.h"
#include "tools/foveate/offline_frames.h"
#include "platform/worker_threads.h"

namespace lumora {
namespace {

// Up to this rate, output_fps is the rate lumora shows the movie at (a screen's refresh bounds the
// rest); above it, as with the default 10000, it only means "as fast as the screen goes", and a movie
// file needs a rate of its own.
constexpr double kHighestShownRate = 240.0;

void ThrowIfStopped(const std::string& output_file, long long produced, long long total) {
    if (!StopRequested()) return;
    const char* signal_name = StopSignal() == SIGTERM ? "SIGTERM" : "SIGINT";
    throw StoppedBySignal(std::string("Stopped by ") + signal_name + " after " + std::to_string(produced) + " of " +
                  std::to_string(total) + " frames: " + output_file + " was not written");
}

// The number of frames a run of `loops` passes shows (one pass for a negative count).
long long FramesToProduce(const Movie& movie, int loops, bool reverse) {
    const long long pass = reverse ? 2LL * movie.frames() : movie.frames();
    return (loops < 0 ? 1 : loops) * pass;
}

// The output frames and their gaze, as the command asks: a live run's frames from its timing record,
// or the movie's playback order with the gaze from a tracker's samples, from a fixation file (--gaze
// or the parameter file's), or at the movie's centre.
OfflineFrames ChooseFrames(const FoveateCommand& command, Parameters& parameters, Movie& movie, long long total,
                           LogFile& log) {
    if (!command.replay.empty()) {
        log.Print("Replaying the frames of \"%s\"...\n", command.replay.c_str());
        return OfflineFrames(movie, ReplayRecord(command.replay));
    }
    if (!command.gaze_samples.empty()) {
        GazeSamples samples(command.gaze_samples);
        // The frames are timed at the rate they are written at: --rate, or a decoded movie's own.
        const Ratio rate = command.encoder.rate.given() ? command.encoder.rate : FrameRateOf(movie.frame_rate());
        samples.Time(rate, command.gaze_start_ms ? &*command.gaze_start_ms : nullptr, total);
        log.Print("Reading the gaze from %zu samples in \"%s\", frames at %s per second from %g ms...\n",
                  samples.size(), command.gaze_samples.c_str(), rate.Text().c_str(),
                  command.gaze_start_ms.value_or(samples.first_ms()));
        return OfflineFrames(movie, total, nullptr, std::move(samples));
    }
    if (!command.gaze_file.empty()) {
        parameters.fixation_kind = FixationKind::File;
        parameters.fixation_src_filename = command.gaze_file;
    }
    // Nobody writes the fixation file while a movie is rendered offline: it is read without the lock.
    std::unique_ptr<FileFixationDriver> fixation_file;
    if (parameters.fixation_kind == FixationKind::File) {
        log.Print("Reading the fixations from \"%s\"%s...\n", parameters.fixation_src_filename.c_str(),
                  command.gaze_file.empty() ? "" : " (--gaze)");
        fixation_file = std::make_unique<FileFixationDriver>(parameters.fixation_src_filename,
                                                             FixationFileLock::None);
    }
    return OfflineFrames(movie, total, std::move(fixation_file), std::nullopt);
}

void Render(const FoveateCommand& command, LogFile& log) {
    // The whole render, from reading the parameter file to the output under its name: what a batch of
    // renders waits for, where the foveation's own rate below is what the engine allows.
    const std::int64_t render_start = MonotonicMicroseconds();
    const std::string& output_file = command.output_file;
    // A name no container goes by is refused before the long work, not after it.
    if (!IsLuvName(output_file)) MovieEncoder::CheckFileName(output_file);
    Parameters parameters = LoadParametersWithoutDialogs(command.parameter_file);
    CheckInputKind(parameters);
    if (parameters.input_filename.empty()) throw Failure("No input_filename in the parameter file");
    if (parameters.resmap_filename.empty()) {
        throw Failure("No resmap_filename in the parameter file");
    }
    // Before the long work: the output must never replace what the run reads.
    std::vector<RoleOfFile> inputs = InputFilesOf(parameters);
    inputs.push_back({"gaze file", command.gaze_file});
    std::vector<RoleOfFile> outputs = MaskFilesOf(parameters);
    outputs.insert(outputs.begin(), {"output", output_file});
    RefuseOutputsThatAreInputs(outputs, inputs);

    const bool reverse = parameters.reverse != 0;
    const int loops = parameters.loops < 0 ? 1 : parameters.loops;
    // A replay names the movie's frames in any order: a decoded movie is then decoded whole first.
    Movie movie;
    movie.Load(log, parameters.input_filename, loops, reverse,
               command.stream             ? MovieReading::Streamed
               : !command.replay.empty()  ? MovieReading::Preloaded
                                          : MovieReading::Automatic,
               {.keep_range = command.keep_range,
                .keep_rotation = command.keep_rotation,
                .strict = command.strict});
    long long total = FramesToProduce(movie, loops, reverse);
    ThrowIfStopped(output_file, 0, total);

    OfflineFrames frames = ChooseFrames(command, parameters, movie, total, log);
    total = frames.total();

    EngineObjects engine(log, parameters, movie);
    WarnIfMapCannotFollowGaze(log, engine.map().bitmap().width, engine.map().bitmap().height, movie.width(),
                              movie.height());
    OffMovieGazeCount off_movie_gaze(movie.width(), movie.height());
    PlanePyramids& pyramids = engine.pyramids();
    const bool grey = movie.grey();

    WorkerThreads threads(command.threads);
    FrameFoveation foveation(log, PyramidsOf(pyramids), engine.masks(), FoveationSettingsOf(parameters, movie),
                             &threads);

    ThrowIfStopped(output_file, 0, total);

    EncoderSettings encoder = command.encoder;
    // A decoded movie plays at its own rate; a LUV movie, which has none, at the rate lumora would show it.
    if (!encoder.rate.given()) encoder.rate = FrameRateOf(movie.frame_rate());
    if (!encoder.rate.given() && parameters.output_fps <= kHighestShownRate) {
        encoder.rate = FrameRateOf(parameters.output_fps);
    }
    FoveatedOutput output(output_file, movie.width(), movie.height(), grey, encoder);
    std::string format;
    if (!IsLuvName(output_file)) {
        format = " (" + output.description() + ", " +
                 (encoder.rate.given() ? encoder.rate : EncoderSettings::kDefaultRate).Text() + " frames per second)";
    }
    log.Print("Foveating %lld frames into \"%s\"%s...\n", total, output_file.c_str(), format.c_str());
    long long produced = 0;
    // Only the engine's work is timed: the frames per second the foveation itself would allow.
    std::int64_t foveating_us = 0;
    ProgressBar progress("Foveating", total, ProgressUnit::Frames);
    // On a terminal the bar stands in for the line per frame, which would break it up.
    const bool frame_lines = !(progress.drawing() && isatty(fileno(stdout)));
    int x = 0;
    int y = 0;
    bool new_movie_frame = true;
    for (;;) {
        ThrowIfStopped(output_file, produced, total);
        if (!frames.Next(x, y, new_movie_frame)) break;
        off_movie_gaze.Count(x, y);
        const FramePlanes planes{movie.YPlane(), grey ? nullptr : movie.UPlane(),
                                 grey ? nullptr : movie.VPlane()};
        const std::int64_t start = MonotonicMicroseconds();
        foveation.Run(planes, x, y, new_movie_frame ? SourceFrame::New : SourceFrame::Held);
        foveating_us += MonotonicMicroseconds() - start;
        output.WriteFrame(pyramids.OutputPlane(Plane::Y), grey ? nullptr : pyramids.OutputPlane(Plane::U),
                          grey ? nullptr : pyramids.OutputPlane(Plane::V));
        ++produced;
        progress.Update(produced);
        if (frame_lines) {
            log.Print("Frame %lld of %lld: movie frame %d, fixation %d, %d\n", produced, total, frames.movie_frame(),
                      x, y);
        }
    }
    if (produced == 0) throw Failure("No frame to write: the parameter file sets loops to 0");
    output.Finish();
    progress.Finish();
    log.Print("Wrote %lld frames to \"%s\"\n", produced, output_file.c_str());
    const double seconds = static_cast<double>(foveating_us) / 1e6;
    log.Print("%.1f frames per second\n", seconds > 0 ? static_cast<double>(produced) / seconds : 0.0);
    const double render_seconds = static_cast<double>(MonotonicMicroseconds() - render_start) / 1e6;
    log.Print("%.1f frames per second for the whole render (reading, foveating and writing)\n",
              render_seconds > 0 ? static_cast<double>(produced) / render_seconds : 0.0);

    engine.Release();
    const double bits_per_pixel = BitsPerPixel(foveation.total_bytes(), movie.frames_shown(),
                                               movie.width(), movie.height());
    movie.Release();
    off_movie_gaze.Report(log);
    log.Print("%.4f bits/pixel\n", bits_per_pixel);
}

}  // namespace
}  // namespace lumora

int main(int argc, char** argv) {
    using namespace lumora;
    return RunTool("lumora-foveate", argc, argv, [](const std::vector<std::string>& arguments) {
        // The first SIGINT or SIGTERM stops the run between frames and the temporary output goes with
        // the unwinding; a second one ends the process at once, removing the temporary output first.
        InstallStopSignalHandlers(RemoveTemporaryFiles);
        if (arguments.empty()) {
            std::fputs(FoveateUsage().c_str(), stderr);
            return kToolUsageMistake;
        }
        const FoveateCommand command = ReadCommandLineOf([&] { return ReadFoveateCommand(arguments); }, FoveateUsage());
        if (command.help) {
            std::fputs(FoveateUsage().c_str(), stdout);
            return kToolSucceeded;
        }
        LogFile log;
        // Every failure message goes to standard error, and the reason printed before it with it.
        log.SetFailureStream(stderr);
        Render(command, log);
        return kToolSucceeded;
    });
}
