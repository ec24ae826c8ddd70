// lumora-foveate: foveates a movie without a screen, as the program would show it, and writes the
// result as a LUV movie. It reads the program's parameter file (same keywords and defaults; no
// dialogs, no log file), takes the fixation of every frame from the fixation file or the movie's
// centre, reports how many frames per second the foveation ran at, and ends with the program's
// bits-per-pixel line.

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "app/engine_objects.h"
#include "app/engine_settings.h"
#include "app/movie.h"
#include "app/parameters.h"
#include "app/setup_warnings.h"
#include "app/threads_option.h"
#include "base/failure.h"
#include "base/log_file.h"
#include "engine/frame_foveation.h"
#include "files/luv_writer.h"
#include "fixation/file_driver.h"
#include "platform/temporary_file.h"
#include "platform/worker_threads.h"

namespace lumora {
namespace {

const char kUsage[] =
    "Usage: lumora-foveate [--threads N] PARAMETER_FILE OUTPUT.luv\n"
    "\n"
    "Foveates the movie of a lumora parameter file offline and writes every produced frame\n"
    "(Y, and U and V for colour) to OUTPUT.luv. The fixation of each frame comes from\n"
    "fixation_src_filename when fixation_src is \"file\", else it is the movie's centre.\n"
    "A negative `loops` plays one pass.\n"
    "\n"
    "  --threads N  share each frame's work among N threads, 1 to 8 (default: one per processor\n"
    "               core, at most 8), as lumora does\n";

// The number of frames a run of `loops` passes shows (one pass for a negative count).
long long FramesToProduce(const Movie& movie, int loops, bool reverse) {
    const long long pass = reverse ? 2LL * movie.frames() : movie.frames();
    return (loops < 0 ? 1 : loops) * pass;
}

void Render(const std::string& parameter_file, const std::string& output_file, int thread_count, LogFile& log) {
    const Parameters parameters = LoadParametersWithoutDialogs(parameter_file);
    if (parameters.input_kind == InputKind::Meteor2) {
        throw Failure("The Matrox Meteor-2 is not supported");
    }
    if (parameters.input_filename.empty()) throw Failure("No input_filename in the parameter file");
    if (parameters.resmap_filename.empty()) {
        throw Failure("No resmap_filename in the parameter file");
    }

    const bool reverse = parameters.reverse != 0;
    const int loops = parameters.loops < 0 ? 1 : parameters.loops;
    Movie movie;
    movie.Load(log, parameters.input_filename, loops, reverse);

    // Nobody writes the fixation file while a movie is rendered offline: it is read without the lock.
    std::unique_ptr<FileFixationDriver> fixation_file;
    if (parameters.fixation_kind == FixationKind::File) {
        fixation_file = std::make_unique<FileFixationDriver>(parameters.fixation_src_filename,
                                                             FixationFileLock::None);
    }

    EngineObjects engine(log, parameters, movie);
    WarnIfMapCannotFollowGaze(log, engine.map().bitmap().width, engine.map().bitmap().height, movie.width(),
                              movie.height());
    OffMovieGazeCount off_movie_gaze(movie.width(), movie.height());
    PlanePyramids& pyramids = engine.pyramids();
    const bool grey = movie.grey();

    WorkerThreads threads(thread_count);
    FrameFoveation foveation(PyramidsOf(pyramids), engine.masks(), FoveationSettingsOf(parameters, movie), &threads);

    LuvWriter writer;
    if (!writer.Open(output_file, movie.width(), movie.height(), grey)) {
        throw Failure(writer.error());
    }

    const long long total = FramesToProduce(movie, loops, reverse);
    log.Print("Foveating %lld frames into \"%s\"...\n", total, output_file.c_str());
    int x = movie.width() / 2;
    int y = movie.height() / 2;
    long long produced = 0;
    // Only the engine's work is timed: the frames per second the foveation itself would allow.
    std::chrono::steady_clock::duration foveating{};
    while (!movie.stepper().finished()) {
        if (fixation_file) fixation_file->ReadNext(x, y);
        off_movie_gaze.Count(x, y);
        const FramePlanes planes{movie.YPlane(), grey ? nullptr : movie.UPlane(),
                                 grey ? nullptr : movie.VPlane()};
        const auto start = std::chrono::steady_clock::now();
        foveation.Run(planes, x, y);
        foveating += std::chrono::steady_clock::now() - start;
        if (!writer.WriteFrame(pyramids.OutputPlane(Plane::Y),
                               grey ? nullptr : pyramids.OutputPlane(Plane::U),
                               grey ? nullptr : pyramids.OutputPlane(Plane::V))) {
            throw Failure(writer.error());
        }
        ++produced;
        log.Print("Frame %lld of %lld: movie frame %d, fixation %d, %d\n", produced, total,
                  movie.stepper().current(), x, y);
        movie.Step();
    }
    if (produced == 0) throw Failure("No frame to write: the parameter file sets loops to 0");
    if (!writer.Commit()) throw Failure(writer.error());
    log.Print("Wrote %lld frames to \"%s\"\n", produced, output_file.c_str());
    const double seconds = std::chrono::duration<double>(foveating).count();
    log.Print("%.1f frames per second\n", seconds > 0 ? static_cast<double>(produced) / seconds : 0.0);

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
    lumora::RemoveTemporaryFilesOnStopSignals();
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(lumora::kUsage, stdout);
        return 0;
    }
    int threads = lumora::DefaultWorkerThreadCount();
    int first = 1;
    if (argc > 1 && std::string(argv[1]) == "--threads") {
        const std::string error = lumora::ReadThreadsOption(argc > 2 ? argv[2] : nullptr, threads);
        if (!error.empty()) {
            std::fprintf(stderr, "lumora-foveate: %s\n", error.c_str());
            std::fputs(lumora::kUsage, stderr);
            return 2;
        }
        first = 3;
    }
    if (argc - first != 2) {
        std::fputs(lumora::kUsage, stderr);
        return 2;
    }
    lumora::LogFile log;
    try {
        lumora::Render(argv[first], argv[first + 1], threads, log);
    } catch (const lumora::Failure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "lumora-foveate: %s\n", failure.what());
        return 1;
    } catch (const std::exception& exception) {
        std::fflush(stdout);
        std::fprintf(stderr, "lumora-foveate: %s\n", exception.what());
        return 1;
    }
    return 0;
}
