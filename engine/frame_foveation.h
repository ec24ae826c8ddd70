#pragma once

// A frame's engine work for all planes, shared by the frame loop and the offline renderer: point the
// source pyramids at the frame, rebuild them (with the full-vision-loss fill) when the frame is new,
// place the masks at the fixation point, count the bits and reconstruct the output planes.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/log_file.h"
#include "engine/foveate.h"
#include "engine/mask_set.h"
#include "engine/plane_pyramids.h"
#include "engine/running_mean.h"
#include "platform/last_error.h"
#include "platform/worker_threads.h"

namespace lumora {

// The source and output pyramids of one plane.
struct PlanePair {
    Pyramid* source;
    Pyramid* output;
};

// The pyramids of the Y, U and V planes; u and v are not used for a grey movie.
struct FramePyramids {
    PlanePair y;
    PlanePair u;
    PlanePair v;
};

// The pyramids a run's PlanePyramids hold.
FramePyramids PyramidsOf(PlanePyramids& pyramids);

// The current frame's planes; u and v are not used for a grey movie. The engine only reads them.
struct FramePlanes {
    const std::uint8_t* y;
    const std::uint8_t* u;
    const std::uint8_t* v;
};

// Whether a frame's planes differ from the last frame's: a New frame's source pyramids are built
// from them; a Held frame is the movie frame of the last Run again, whose pyramids are kept.
enum class SourceFrame { New, Held };

// What a run's frames are foveated with besides the pyramids and the masks.
struct FoveationSettings {
    bool grey = false;
    int movie_frames = 0;  // frames in the movie
    bool reverse = false;  // playback turns back at the end: a pass shows every frame twice
    bool full_vision_loss = false;
    int full_vision_loss_average_frames = 15;
};

// The full-vision-loss averaging window: the configured number of frames, but no more than one
// pass through the movie when that pass is shorter. 0 or less means no averaging (a fixed 128).
int FullVisionLossWindow(int average_frames, int movie_frames, bool reverse);

// 8 x total_bytes / (frames x width x height), the figure the run reports at its end; 0 when no
// frame was shown.
double BitsPerPixel(std::int64_t total_bytes, std::int64_t frames, int width, int height);

// How finely a frame's levels are cut for the threads: each plane's level into bands of about
// `pixels` pixels, but of no fewer than `min_rows` rows (a level with fewer rows is one band). A band
// must outweigh handing it over, and an expand band works out the row pair above it once more; yet
// enough bands even out the threads when the regions to blend crowd into some of them, or when the
// system holds a thread back. A level whose planes hold fewer than `pixels` pixels in all is done
// on the caller's thread alone.
struct BandSize {
    std::size_t pixels = 64 * 1024;
    int min_rows = 8;
};

// Work on the rows of a frame that are final: FrameFoveation::Run calls Rows once for each band of
// level 0, as soon as luma rows first_row to end_row - 1 and the chroma rows they use (row i uses
// chroma row i / 2, the last luma row of an odd height the last chroma row) hold their output, on
// whichever thread made them, while the band is still in that core's cache. Every luma row comes in
// exactly one band. Rows must not throw and should allocate nothing.
class FinishedRows {
public:
    virtual void Rows(int first_row, int end_row) = 0;

protected:
    ~FinishedRows() = default;
};

// Runs the engine over one frame after another. Holds the rebuild flag, the running byte total and
// the three full-vision-loss rings; borrows the pyramids and the masks for its whole life.
//
// With worker threads the reductions and the reconstruction are spread over them level by level:
// each level of the three planes is cut into bands of rows that the threads take in turn, and a
// level starts once the one it reads is complete. The rest (the fill, the placement, the bit count)
// is small and stays on the caller's thread, in the order of one thread, so the byte total and the
// running means come out the same. Every output byte is the same whatever the number of threads.
class FrameFoveation {
public:
    // Creates the rings when full vision loss averages over at least one frame; a failed
    // allocation throws "Memory allocation error". `threads` (borrowed; null or one thread: all
    // work on the caller's thread) share each frame's work in bands of `band_size`. `log` gets the
    // reason of a failure, the line before its message.
    FrameFoveation(LogFile& log, const FramePyramids& pyramids, const MaskSet& masks,
                   const FoveationSettings& settings, WorkerThreads* threads = nullptr,
                   const BandSize& band_size = {});
    FrameFoveation(const FrameFoveation&) = delete;
    FrameFoveation& operator=(const FrameFoveation&) = delete;

    // Foveates the frame's planes around (x, y) into the output pyramids' level 0. On one thread Y
    // first, then U and V step by step. The source pyramids are rebuilt only when the frame is new:
    // not for a frame Held from the last Run (the movie frame shown again while the screen is
    // faster than the movie), nor for a one-frame movie after its first frame. A held frame keeps
    // its reduced levels and its full-vision-loss fill, and its planes push no second mean into
    // the rings, so the averaging window counts movie frames whatever the screen's pace. A failure
    // throws the foveate module's text, which is then also the caller's thread's GetFoveateError;
    // a filter failure beneath it (the filter's text) is printed to the log on the line before.
    // With `finished`, level 0 of every plane is made in bands of luma rows (and the chroma rows
    // under them) and each band is handed to it at once: what comes next (the conversion into
    // pixels) then reads the rows from the cache instead of from memory in another pass. A band
    // that failed is not handed over.
    void Run(const FramePlanes& planes, int x, int y, SourceFrame frame = SourceFrame::New,
             FinishedRows* finished = nullptr);

    // Whether the next Run of a new frame rebuilds the source pyramids.
    bool rebuild() const { return rebuild_; }
    std::int64_t total_bytes() const { return total_bytes_; }
    // The averaging window in use (see FullVisionLossWindow); meaningful with full vision loss on.
    int window() const { return window_; }

private:
    // What a level's bands do.
    enum class Step { Reduce, Reconstruct };

    // Throws the foveate text, with its reason, when `result` is 0.
    void Check(int result);

    void RunOnOneThread(const FramePlanes& planes, int x, int y, bool rebuild, bool finishing);
    void RunOnThreads(const FramePlanes& planes, int x, int y, bool rebuild, bool finishing);
    // Level 0 of every plane in bands of luma rows, each band handed to `finished` once made;
    // spread over the threads if there are any.
    void RunFinalBands(FinishedRows& finished);
    // One level of every plane, in bands spread over the threads. Throws the foveate text of the
    // first band that failed, having set it on the caller's thread.
    void RunBands(Step step, int level);
    // Runs band(chunk, thread) for chunks 0 to chunks - 1: spread over the threads, or on the
    // caller's thread in order (thread 0) when there are none or the `pixels` of the work are too
    // few to be worth waking them for.
    template <typename Band>
    void RunChunks(int chunks, std::size_t pixels, const Band& band) {
        if (threads_ == nullptr || pixels < band_size_.pixels) {
            for (int chunk = 0; chunk < chunks; ++chunk) band(chunk, 0);
        } else {
            threads_->ForEachChunk(chunks, band);
        }
    }
    // The expand scratch of worker thread `thread` (0 on the caller's thread alone).
    std::uint8_t* ScratchOf(int thread);
    void Fill(Pyramid* source, RunningMean& ring);
    void Measure(const Pyramid* source, RunningMean& ring);
    void Count(const Pyramid* source);

    LogFile& log_;
    FramePyramids pyramids_;
    const MaskSet& masks_;
    FoveationSettings settings_;
    int window_ = 0;
    RunningMean y_ring_;
    RunningMean u_ring_;
    RunningMean v_ring_;
    bool rebuild_ = true;
    bool built_ = false;  // the source pyramids hold a frame's levels
    std::int64_t total_bytes_ = 0;

    WorkerThreads* threads_ = nullptr;
    BandSize band_size_;
    // Per thread (one without threads): 3 rows of the widest level for the expand of a band (see
    // ExpandRows).
    std::size_t scratch_row_bytes_ = 0;
    std::vector<std::uint8_t> scratch_;
    // The failures of the step under way's bands, whichever thread ran them.
    ChunkFailures failures_;
};

}  // namespace lumora
