#include "engine/frame_foveation.h"

#include <algorithm>
#include <new>

#include "base/failure.h"
#include "engine/foveate_error.h"
#include "engine/foveate_failure.h"
#include "engine/reconstruct.h"
#include "engine/vision_loss.h"

namespace lumora {
namespace {

// A source pyramid's level 0 is only ever read (reduced, blended from): the fill touches the
// coarsest level alone, which is never level 0 while there is at least one mask.
std::uint8_t* Borrow(const std::uint8_t* plane) { return const_cast<std::uint8_t*>(plane); }

// The rows or columns of a level: a full-resolution size shifted down by the level's scale.
std::size_t LevelSize(int size, int scale) {
    return size >> scale > 0 ? static_cast<std::size_t>(size >> scale) : 0;
}

int BandsOf(int rows, std::size_t width, const BandSize& size) {
    const std::size_t by_pixels = static_cast<std::size_t>(rows) * width / std::max<std::size_t>(size.pixels, 1);
    const std::size_t by_rows = static_cast<std::size_t>(rows / std::max(size.min_rows, 1));
    return static_cast<int>(std::max<std::size_t>(1, std::min(by_pixels, by_rows)));
}

// Where band `band` of `bands` nearly equal bands of `total` rows (or row pairs) starts; band + 1
// gives where it ends. With fewer rows than bands some bands are empty.
int BandEdge(int total, int band, int bands) {
    return static_cast<int>(static_cast<long long>(total) * band / bands);
}

// The planes a frame has: Y, and U and V unless the movie is grey.
struct PlaneList {
    const PlanePair* planes[3];
    int count;
    const PlanePair* const* begin() const { return planes; }
    const PlanePair* const* end() const { return planes + count; }
};

PlaneList Planes(const FramePyramids& pyramids, bool grey) {
    return grey ? PlaneList{{&pyramids.y, nullptr, nullptr}, 1} : PlaneList{{&pyramids.y, &pyramids.u, &pyramids.v}, 3};
}

// The most levels any plane's source pyramid has.
int LevelCount(const FramePyramids& pyramids, bool grey) {
    int count = 0;
    for (const PlanePair* pair : Planes(pyramids, grey)) count = std::max(count, pair->source->count);
    return count;
}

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

FrameFoveation::FrameFoveation(LogFile& log, const FramePyramids& pyramids, const MaskSet& masks,
                               const FoveationSettings& settings, WorkerThreads* threads,
                               const BandSize& band_size)
    : log_(log), pyramids_(pyramids), masks_(masks), settings_(settings), band_size_(band_size) {
    if (threads != nullptr && threads->count() > 1) threads_ = threads;
    // The final bands expand level 0 in bands on one thread too.
    const std::size_t count = threads_ != nullptr ? static_cast<std::size_t>(threads_->count()) : 1;
    scratch_row_bytes_ = 1;  // never a null scratch, which ExpandRows takes for the whole level
    for (const PlanePair* pair : Planes(pyramids_, settings_.grey)) {
        const Pyramid* output = pair->output;
        if (output == nullptr || output->level == nullptr || output->count < 1) continue;
        scratch_row_bytes_ = std::max(scratch_row_bytes_, LevelSize(output->level[0].width, output->level[0].scale));
    }
    try {
        scratch_.assign(count * 3 * scratch_row_bytes_, 0);
    } catch (const std::bad_alloc&) {
        throw Failure("Memory allocation error");
    }
    if (!settings_.full_vision_loss) return;
    window_ = FullVisionLossWindow(settings_.full_vision_loss_average_frames,
                                   settings_.movie_frames, settings_.reverse);
    if (window_ > 0) {
        y_ring_ = RunningMean(window_);
        u_ring_ = RunningMean(window_);
        v_ring_ = RunningMean(window_);
    }
}

void FrameFoveation::Check(int result) {
    if (result == 0) ThrowFoveateFailure(log_);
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

void FrameFoveation::Run(const FramePlanes& planes, int x, int y, SourceFrame frame, FinishedRows* finished) {
    // Only a frame whose pyramids were built can be held: the first Run always builds them.
    const bool rebuild = rebuild_ && (frame == SourceFrame::New || !built_);
    const bool finishing = finished != nullptr;
    if (threads_ != nullptr) {
        RunOnThreads(planes, x, y, rebuild, finishing);
    } else {
        RunOnOneThread(planes, x, y, rebuild, finishing);
    }
    if (finishing) RunFinalBands(*finished);
    built_ = true;
    // A still picture's pyramids, and their fill, are built once.
    if (settings_.movie_frames == 1) rebuild_ = false;
}

void FrameFoveation::RunOnOneThread(const FramePlanes& planes, int x, int y, bool rebuild, bool finishing) {
    const bool averaging = settings_.full_vision_loss && window_ > 0;

    Pyramid* source = pyramids_.y.source;
    Check(SetPyramidBase(source, Borrow(planes.y)));
    if (rebuild) {
        Check(ReducePyramid(source));
        if (settings_.full_vision_loss) {
            if (averaging) Measure(source, y_ring_);
            Fill(source, y_ring_);
        }
    }
    Check(PlaceMasks(source, &masks_, x, y));
    Count(source);
    // When finishing, level 0 is made by the final bands.
    const int lowest_level = finishing ? 1 : 0;
    Check(ReconstructDownTo(source, &masks_, pyramids_.y.output, lowest_level));

    if (!settings_.grey) {
        Pyramid* u = pyramids_.u.source;
        Pyramid* v = pyramids_.v.source;
        Check(SetPyramidBase(u, Borrow(planes.u)));
        Check(SetPyramidBase(v, Borrow(planes.v)));
        if (rebuild) {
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
        Check(ReconstructDownTo(u, &masks_, pyramids_.u.output, lowest_level));
        Check(ReconstructDownTo(v, &masks_, pyramids_.v.output, lowest_level));
    }
}

void FrameFoveation::RunOnThreads(const FramePlanes& planes, int x, int y, bool rebuild, bool finishing) {
    const bool averaging = settings_.full_vision_loss && window_ > 0;
    const bool colour = !settings_.grey;
    Pyramid* const y_source = pyramids_.y.source;
    Pyramid* const u_source = pyramids_.u.source;
    Pyramid* const v_source = pyramids_.v.source;

    Check(SetPyramidBase(y_source, Borrow(planes.y)));
    if (colour) {
        Check(SetPyramidBase(u_source, Borrow(planes.u)));
        Check(SetPyramidBase(v_source, Borrow(planes.v)));
    }
    if (rebuild) {
        for (int level = 1; level < LevelCount(pyramids_, settings_.grey); ++level) RunBands(Step::Reduce, level);
        if (settings_.full_vision_loss) {
            if (averaging) Measure(y_source, y_ring_);
            Fill(y_source, y_ring_);
            if (colour) {
                if (averaging) {
                    Measure(u_source, u_ring_);
                    Measure(v_source, v_ring_);
                }
                Fill(u_source, u_ring_);
                Fill(v_source, v_ring_);
            }
        }
    }
    for (const PlanePair* pair : Planes(pyramids_, settings_.grey)) Check(PlaceMasks(pair->source, &masks_, x, y));
    for (const PlanePair* pair : Planes(pyramids_, settings_.grey)) Count(pair->source);
    for (const PlanePair* pair : Planes(pyramids_, settings_.grey)) {
        Check(ReconstructCoarsest(pair->source, &masks_, pair->output));
    }
    for (int level = LevelCount(pyramids_, settings_.grey) - 2; level >= (finishing ? 1 : 0); --level) {
        RunBands(Step::Reconstruct, level);
    }
}

std::uint8_t* FrameFoveation::ScratchOf(int thread) {
    return scratch_.data() + static_cast<std::size_t>(thread) * 3 * scratch_row_bytes_;
}

void FrameFoveation::RunFinalBands(FinishedRows& finished) {
    // Bands of luma row pairs; band b takes pairs [a, e), that is luma rows 2a to 2e - 1 (the last
    // band also an odd height's last row) and chroma rows a to e - 1, so that every row a band hands
    // over finds its chroma row made in the same band.
    const Image& luma = pyramids_.y.output->level[0];
    const int rows = static_cast<int>(LevelSize(luma.height, luma.scale));
    const int pairs = std::max(1, rows / 2);
    std::size_t pixels = 0;
    for (const PlanePair* pair : Planes(pyramids_, settings_.grey)) {
        const Image& level = pair->output->level[0];
        pixels += LevelSize(level.height, level.scale) * LevelSize(level.width, level.scale);
    }
    // Each band works out the row pair above it once more for every plane's expand, which the
    // small bands of a level of its own repay in balance between the threads; here four times the
    // pixels keep that cost small while a band's planes still fit the core's cache.
    const BandSize final_size{4 * band_size_.pixels, band_size_.min_rows};
    const int bands = std::min(pairs, BandsOf(rows, pixels / std::max<std::size_t>(rows, 1), final_size));

    const auto band = [&](int chunk, int thread) {
        const int a = BandEdge(pairs, chunk, bands);
        const int e = BandEdge(pairs, chunk + 1, bands);
        // The band's rows of a plane with `step` rows per pair; the last band runs to the plane's end.
        const auto first_of = [&](int step, int plane_rows) { return std::min(step * a, plane_rows); };
        const auto end_of = [&](int step, int plane_rows) {
            return e == pairs ? plane_rows : std::min(step * e, plane_rows);
        };
        for (const PlanePair* pair : Planes(pyramids_, settings_.grey)) {
            // A plane of one level has its level 0 already, from ReconstructCoarsest.
            if (pair->source->count < 2) continue;
            const Image& level = pair->output->level[0];
            const int plane_rows = static_cast<int>(LevelSize(level.height, level.scale));
            const int step = level.scale == luma.scale ? 2 : 1;  // luma rows per pair, or chroma rows
            if (!ReconstructRows(pair->source, &masks_, pair->output, 0, first_of(step, plane_rows),
                                 end_of(step, plane_rows), ScratchOf(thread))) {
                failures_.Record(chunk, FoveateError());
                return;
            }
        }
        // The luma rows made above, also when a plane of one level had them already.
        const int first_row = first_of(2, rows);
        const int end_row = end_of(2, rows);
        if (first_row < end_row) finished.Rows(first_row, end_row);
    };
    RunChunks(bands, pixels, band);
    Check(failures_.HandBack(FoveateError()));
}

void FrameFoveation::RunBands(Step step, int level) {
    // The level of each plane, cut into bands (see BandSize); chunk numbers run through the bands of
    // Y, then U, then V.
    struct PlaneBands {
        const PlanePair* pair;
        int rows;
        int bands;
    };
    PlaneBands planes[3] = {};
    int plane_count = 0;
    int chunks = 0;
    std::size_t pixels = 0;
    for (const PlanePair* pair : Planes(pyramids_, settings_.grey)) {
        // Reduced: levels 1 to count - 1 of the source; reconstructed: 0 to count - 2 of the output.
        const int count = pair->source->count;
        if (step == Step::Reduce ? level >= count : level > count - 2) continue;
        const Image& image = (step == Step::Reduce ? pair->source : pair->output)->level[level];
        const int rows = static_cast<int>(LevelSize(image.height, image.scale));
        const std::size_t width = LevelSize(image.width, image.scale);
        const int bands = BandsOf(rows, width, band_size_);
        planes[plane_count++] = {pair, rows, bands};
        chunks += bands;
        pixels += static_cast<std::size_t>(rows) * width;
    }

    const auto band = [&](int chunk, int thread) {
        int p = 0;
        int b = chunk;
        while (b >= planes[p].bands) b -= planes[p++].bands;
        const PlaneBands& plane = planes[p];
        // Bands of nearly equal height; a level with fewer rows than bands gets empty ones.
        const int first_row = BandEdge(plane.rows, b, plane.bands);
        const int end_row = BandEdge(plane.rows, b + 1, plane.bands);
        int result = 0;
        if (step == Step::Reduce) {
            result = ReducePyramidRows(plane.pair->source, level, first_row, end_row);
        } else {
            result = ReconstructRows(plane.pair->source, &masks_, plane.pair->output, level, first_row, end_row,
                                     ScratchOf(thread));
        }
        if (result == 0) failures_.Record(chunk, FoveateError());
    };
    RunChunks(chunks, pixels, band);
    // The first band's failure, as one thread taking them in order would have met it.
    Check(failures_.HandBack(FoveateError()));
}

}  // namespace lumora
