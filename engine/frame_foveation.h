#pragma once

// A frame's engine work for all planes, shared by the frame loop and the offline renderer: point the
// source pyramids at the frame, rebuild them (with the full-vision-loss fill) when the frame is new,
// place the masks at the fixation point, count the bits and reconstruct the output planes.

#include <cstdint>

#include "engine/foveate.h"
#include "engine/mask_set.h"
#include "engine/plane_pyramids.h"
#include "engine/running_mean.h"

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

// Runs the engine over one frame after another. Holds the rebuild flag, the running byte total and
// the three full-vision-loss rings; borrows the pyramids and the masks for its whole life.
class FrameFoveation {
public:
    // Creates the rings when full vision loss averages over at least one frame; a failed
    // allocation throws "Memory allocation error".
    FrameFoveation(const FramePyramids& pyramids, const MaskSet& masks,
                   const FoveationSettings& settings);
    FrameFoveation(const FrameFoveation&) = delete;
    FrameFoveation& operator=(const FrameFoveation&) = delete;

    // Foveates the frame's planes around (x, y) into the output pyramids' level 0. Y first, then U
    // and V step by step. The source pyramids are rebuilt only when the frame is new (always, except
    // for a one-frame movie after its first frame). A failure throws the foveate module's text.
    void Run(const FramePlanes& planes, int x, int y);

    // Whether the next Run rebuilds the source pyramids.
    bool rebuild() const { return rebuild_; }
    std::int64_t total_bytes() const { return total_bytes_; }
    // The averaging window in use (see FullVisionLossWindow); meaningful with full vision loss on.
    int window() const { return window_; }

private:
    void Fill(Pyramid* source, RunningMean& ring);
    void Measure(const Pyramid* source, RunningMean& ring);
    void Count(const Pyramid* source);

    FramePyramids pyramids_;
    const MaskSet& masks_;
    FoveationSettings settings_;
    int window_ = 0;
    RunningMean y_ring_;
    RunningMean u_ring_;
    RunningMean v_ring_;
    bool rebuild_ = true;
    std::int64_t total_bytes_ = 0;
};

}  // namespace lumora
