#include "engine/frame_foveation.h"

#include "base/failure.h"
#include "engine/reconstruct.h"
#include "engine/vision_loss.h"

namespace lumora {
namespace {

void Check(int result) {
    if (result == 0) throw Failure(GetFoveateError());
}

// A source pyramid's level 0 is only ever read (reduced, blended from): the fill touches the
// coarsest level alone, which is never level 0 while there is at least one mask.
std::uint8_t* Borrow(const std::uint8_t* plane) { return const_cast<std::uint8_t*>(plane); }

}  // namespace

FramePyramids PyramidsOf(PlanePyramids& pyramids) {
    FramePyramids result{{&pyramids.Source(Plane::Y), &pyramids.Output(Plane::Y)}, {}, {}};
    if (!pyramids.IsGrey()) {
        result.u = {&pyramids.Source(Plane::U), &pyramids.Output(Plane::U)};
        result.v = {&pyramids.Source(Plane::V), &pyramids.Output(Plane::V)};
    }
    return result;
}

int FullVisionLossWindow(int average_frames, int movie_frames, bool reverse) {
    const long long pass = reverse ? 2LL * movie_frames : movie_frames;
    if (pass > 0 && pass < average_frames) return static_cast<int>(pass);
    return average_frames;
}

double BitsPerPixel(std::int64_t total_bytes, std::int64_t frames, int width, int height) {
    const double pixels = static_cast<double>(frames) * width * height;
    if (pixels == 0.0) return 0.0;
    return 8.0 * static_cast<double>(total_bytes) / pixels;
}

FrameFoveation::FrameFoveation(const FramePyramids& pyramids, const MaskSet& masks,
                               const FoveationSettings& settings)
    : pyramids_(pyramids), masks_(masks), settings_(settings) {
    if (!settings_.full_vision_loss) return;
    window_ = FullVisionLossWindow(settings_.full_vision_loss_average_frames,
                                   settings_.movie_frames, settings_.reverse);
    if (window_ > 0) {
        y_ring_ = RunningMean(window_);
        u_ring_ = RunningMean(window_);
        v_ring_ = RunningMean(window_);
    }
}

void FrameFoveation::Measure(const Pyramid* source, RunningMean& ring) {
    std::int32_t mean = 0;
    Check(GetCoarsestMean(source, &mean));
    ring.Push(mean);
}

void FrameFoveation::Fill(Pyramid* source, RunningMean& ring) {
    Check(FillCoarsest(source, window_ > 0 ? ring.GetMean() : kNeutralSample));
}

void FrameFoveation::Count(const Pyramid* source) {
    std::int64_t bits = 0;
    Check(CountBits(source, &bits));
    total_bytes_ += bits / 8;
}

void FrameFoveation::Run(const FramePlanes& planes, int x, int y) {
    const bool averaging = settings_.full_vision_loss && window_ > 0;

    Pyramid* source = pyramids_.y.source;
    Check(SetPyramidBase(source, Borrow(planes.y)));
    if (rebuild_) {
        Check(ReducePyramid(source));
        if (settings_.full_vision_loss) {
            if (averaging) Measure(source, y_ring_);
            Fill(source, y_ring_);
        }
    }
    Check(PlaceMasks(source, &masks_, x, y));
    Count(source);
    Check(Reconstruct(source, &masks_, pyramids_.y.output));

    if (!settings_.grey) {
        Pyramid* u = pyramids_.u.source;
        Pyramid* v = pyramids_.v.source;
        Check(SetPyramidBase(u, Borrow(planes.u)));
        Check(SetPyramidBase(v, Borrow(planes.v)));
        if (rebuild_) {
            Check(ReducePyramid(u));
            Check(ReducePyramid(v));
            if (settings_.full_vision_loss) {
                if (averaging) {
                    Measure(u, u_ring_);
                    Measure(v, v_ring_);
                }
                Fill(u, u_ring_);
                Fill(v, v_ring_);
            }
        }
        Check(PlaceMasks(u, &masks_, x, y));
        Check(PlaceMasks(v, &masks_, x, y));
        Count(u);
        Count(v);
        Check(Reconstruct(u, &masks_, pyramids_.u.output));
        Check(Reconstruct(v, &masks_, pyramids_.v.output));
    }

    // A still picture's pyramids, and their fill, are built once.
    if (settings_.movie_frames == 1) rebuild_ = false;
}

}  // namespace lumora
