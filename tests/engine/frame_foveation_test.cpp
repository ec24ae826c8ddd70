#include "engine/frame_foveation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "base/log_file.h"
#include "engine/plane_pyramids.h"
#include "platform/worker_threads.h"
#include "tests/engine/owned_pyramid.h"

namespace lumora {
namespace {

using test::OwnedPyramid;

class OwnedMaskSet {
public:
    OwnedMaskSet(int width, int height, int levels, std::uint8_t fill,
                 std::vector<std::pair<int, int>> full_samples = {}) {
        const int stride = (width + 3) & ~3;
        std::vector<std::uint8_t> samples(static_cast<std::size_t>(stride) * height, fill);
        for (auto [x, y] : full_samples) samples[static_cast<std::size_t>(y) * stride + x] = 255;
        Image map{width, height, stride, 0, samples.data()};
        EXPECT_EQ(CreateMaskSet(&set_, &map, levels, 0.5, 16, 32, 0), 1) << GetFoveateError();
    }
    ~OwnedMaskSet() { DestroyMaskSet(&set_); }
    const MaskSet& get() const { return set_; }

private:
    MaskSet set_{};
};

// The planes and pyramids of a colour (or grey) movie of one frame size, as the run holds them.
struct Frame {
    Frame(int w, int h, int levels)
        : width(w),
          height(h),
          y(static_cast<std::size_t>(w) * h),
          u(static_cast<std::size_t>(w / 2) * (h / 2)),
          v(u.size()),
          y_out(y.size()),
          u_out(u.size()),
          v_out(u.size()),
          y_source(w, h, 0, levels, y.data()),
          y_output(w, h, 0, levels, y_out.data()),
          u_source(w, h, 1, levels, u.data()),
          v_source(w, h, 1, levels, v.data()),
          u_output(w, h, 1, levels, u_out.data()),
          v_output(w, h, 1, levels, v_out.data()) {}

    FramePyramids pyramids() {
        return {{y_source.get(), y_output.get()},
                {u_source.get(), u_output.get()},
                {v_source.get(), v_output.get()}};
    }
    FramePlanes planes() { return {y.data(), u.data(), v.data()}; }
    void Paint(std::uint8_t y_value, std::uint8_t u_value, std::uint8_t v_value) {
        std::fill(y.begin(), y.end(), y_value);
        std::fill(u.begin(), u.end(), u_value);
        std::fill(v.begin(), v.end(), v_value);
    }

    int width, height;
    std::vector<std::uint8_t> y, u, v, y_out, u_out, v_out;
    OwnedPyramid y_source, y_output, u_source, v_source, u_output, v_output;
};

bool Uniform(const std::vector<std::uint8_t>& plane, std::uint8_t value) {
    return std::all_of(plane.begin(), plane.end(), [&](std::uint8_t s) { return s == value; });
}

TEST(FullVisionLossWindow, IsLimitedToOnePass) {
    struct Case {
        int average_frames, movie_frames;
        bool reverse;
        int window;
    } const cases[] = {
        {15, 5, false, 5}, {15, 5, true, 10}, {15, 30, false, 15}, {15, 0, false, 15},
        {0, 5, false, 0},  {-3, 5, false, -3}, {4, 2, true, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FullVisionLossWindow(c.average_frames, c.movie_frames, c.reverse), c.window)
            << c.average_frames << " " << c.movie_frames << " " << c.reverse;
    }
}

TEST(BitsPerPixel, IsZeroWithoutFrames) {
    EXPECT_DOUBLE_EQ(BitsPerPixel(1801, 1, 640, 480), 8.0 * 1801 / (640 * 480));
    EXPECT_DOUBLE_EQ(BitsPerPixel(0, 0, 640, 480), 0.0);
}

TEST(FrameFoveation, CountsTheBytesOfEveryPlane) {
    OwnedMaskSet masks(101, 101, 4, 0, {{60, 40}});
    std::vector<std::uint8_t> y(640 * 480), u(320 * 240), v(320 * 240);
    PlanePyramids pyramids(640, 480, false, u.data(), v.data(), 5);
    FoveationSettings colour;
    colour.movie_frames = 3;
    LogFile log;
    FrameFoveation foveation(log, PyramidsOf(pyramids), masks.get(), colour);
    foveation.Run({y.data(), u.data(), v.data()}, 320, 240);
    // Y: one level-0 pixel and the 40 x 30 coarsest level; U and V: their 20 x 15 coarsest levels.
    EXPECT_EQ(foveation.total_bytes(), 1 + 40 * 30 + 2 * 20 * 15);
    foveation.Run({y.data(), u.data(), v.data()}, 320, 240);
    EXPECT_EQ(foveation.total_bytes(), 2 * (1 + 40 * 30 + 2 * 20 * 15));

    PlanePyramids grey_pyramids(640, 480, true, nullptr, nullptr, 5);
    FoveationSettings grey = colour;
    grey.grey = true;
    FrameFoveation grey_foveation(log, PyramidsOf(grey_pyramids), masks.get(), grey);
    grey_foveation.Run({y.data(), nullptr, nullptr}, 320, 240);
    EXPECT_EQ(grey_foveation.total_bytes(), 1 + 40 * 30);
}

TEST(FrameFoveation, AStillPictureIsReducedOnce) {
    OwnedMaskSet masks(31, 31, 2, 0);  // no detail anywhere: the coarsest level fills the plane
    for (int frames : {1, 2}) {
        SCOPED_TRACE(frames);
        Frame frame(32, 32, 3);
        FoveationSettings settings;
        settings.movie_frames = frames;
        LogFile log;
        FrameFoveation foveation(log, frame.pyramids(), masks.get(), settings);
        frame.Paint(40, 50, 60);
        foveation.Run(frame.planes(), 16, 16);
        EXPECT_TRUE(Uniform(frame.y_out, 40));
        EXPECT_TRUE(Uniform(frame.v_out, 60));
        EXPECT_EQ(foveation.rebuild(), frames != 1);
        frame.Paint(90, 100, 110);
        foveation.Run(frame.planes(), 16, 16);
        EXPECT_TRUE(Uniform(frame.y_out, frames == 1 ? 40 : 90));
        EXPECT_TRUE(Uniform(frame.u_out, frames == 1 ? 50 : 100));
    }
}

// A movie frame shown again while the screen is faster than the movie keeps the pyramids and fill
// it was built with, on one thread and on several: its planes are not reduced again (painted over,
// they still show the old frame), and the running mean counts it once, so that the next frame's
// fill averages movie frames, not shown frames.
TEST(FrameFoveation, AHeldFrameKeepsItsPyramidsAndCountsOnceInTheMean) {
    OwnedMaskSet masks(31, 31, 2, 0);  // no detail anywhere: the output is the fill throughout
    for (int threads : {0, 3}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        Frame frame(32, 32, 3);
        FoveationSettings settings;
        settings.movie_frames = 10;
        settings.full_vision_loss = true;
        settings.full_vision_loss_average_frames = 3;
        WorkerThreads workers(threads);
        LogFile log;
        FrameFoveation foveation(log, frame.pyramids(), masks.get(), settings, threads > 0 ? &workers : nullptr,
                                 BandSize{1, 1});
        // The first frame is built even when called held: there is nothing to keep yet.
        frame.Paint(30, 10, 200);
        foveation.Run(frame.planes(), 16, 16, SourceFrame::Held);
        EXPECT_TRUE(Uniform(frame.y_out, 30));
        const std::int64_t bytes = foveation.total_bytes();
        for (int shown = 0; shown < 3; ++shown) {
            frame.Paint(90, 90, 90);
            foveation.Run(frame.planes(), 16, 16, SourceFrame::Held);
            EXPECT_TRUE(Uniform(frame.y_out, 30)) << int(frame.y_out[0]);
            EXPECT_TRUE(Uniform(frame.v_out, 200)) << int(frame.v_out[0]);
        }
        // Every shown frame counts its bits.
        EXPECT_EQ(foveation.total_bytes(), 4 * bytes);
        frame.Paint(60, 20, 100);
        foveation.Run(frame.planes(), 16, 16, SourceFrame::New);
        EXPECT_TRUE(Uniform(frame.y_out, 45)) << int(frame.y_out[0]);
        EXPECT_TRUE(Uniform(frame.u_out, 15)) << int(frame.u_out[0]);
        EXPECT_TRUE(Uniform(frame.v_out, 150)) << int(frame.v_out[0]);
    }
}

TEST(FrameFoveation, FullVisionLossFillsWithTheRunningMeanOfEachPlane) {
    OwnedMaskSet masks(31, 31, 2, 0);
    Frame frame(32, 32, 3);
    FoveationSettings settings;
    settings.movie_frames = 10;
    settings.full_vision_loss = true;
    settings.full_vision_loss_average_frames = 3;
    LogFile log;
    FrameFoveation foveation(log, frame.pyramids(), masks.get(), settings);
    EXPECT_EQ(foveation.window(), 3);
    struct Step {
        std::uint8_t y, u, v;
        std::uint8_t y_out, u_out, v_out;
    } const steps[] = {
        {30, 10, 200, 30, 10, 200},
        {60, 20, 100, 45, 15, 150},
        {90, 30, 0, 60, 20, 100},
        {120, 40, 0, 90, 30, 33},
    };
    for (const Step& s : steps) {
        frame.Paint(s.y, s.u, s.v);
        foveation.Run(frame.planes(), 16, 16);
        EXPECT_TRUE(Uniform(frame.y_out, s.y_out)) << int(s.y_out) << " got " << int(frame.y_out[0]);
        EXPECT_TRUE(Uniform(frame.u_out, s.u_out)) << int(s.u_out) << " got " << int(frame.u_out[0]);
        EXPECT_TRUE(Uniform(frame.v_out, s.v_out)) << int(s.v_out) << " got " << int(frame.v_out[0]);
    }
}

TEST(FrameFoveation, FullVisionLossWithoutAveragingFillsMidGrey) {
    OwnedMaskSet masks(31, 31, 2, 0);
    Frame frame(32, 32, 3);
    FoveationSettings settings;
    settings.movie_frames = 4;
    settings.full_vision_loss = true;
    settings.full_vision_loss_average_frames = 0;
    LogFile log;
    FrameFoveation foveation(log, frame.pyramids(), masks.get(), settings);
    frame.Paint(7, 250, 0);
    foveation.Run(frame.planes(), 16, 16);
    EXPECT_TRUE(Uniform(frame.y_out, 128));
    EXPECT_TRUE(Uniform(frame.u_out, 128));
    EXPECT_TRUE(Uniform(frame.v_out, 128));
}

TEST(FrameFoveation, ThrowsTheEngineText) {
    OwnedMaskSet masks(31, 31, 2, 0);
    Frame frame(32, 32, 3);
    LogFile log;
    FrameFoveation foveation(log, frame.pyramids(), masks.get(), FoveationSettings{});
    try {
        foveation.Run({nullptr, nullptr, nullptr}, 0, 0);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "Invalid parameters");
    }
}

// A movie's frames foveated by a FrameFoveation of its own over pyramids of its own.
class ThreadedMovie {
public:
    ThreadedMovie(int width, int height, bool grey, int levels, const MaskSet& masks, const FoveationSettings& settings,
                  int threads, const BandSize& band_size)
        : width_(width),
          height_(height),
          grey_(grey),
          chroma_(static_cast<std::size_t>(width / 2) * (height / 2) + 1),
          pyramids_(width, height, grey, chroma_.data(), chroma_.data(), levels),
          threads_(threads),
          foveation_(log_, PyramidsOf(pyramids_), masks, settings, threads > 0 ? &threads_ : nullptr, band_size) {}

    void Run(const FramePlanes& planes, int x, int y, FinishedRows* finished = nullptr) {
        foveation_.Run(planes, x, y, SourceFrame::New, finished);
    }
    const FrameFoveation& foveation() const { return foveation_; }
    const std::uint8_t* OutputPlane(Plane plane) { return pyramids_.OutputPlane(plane); }

    // The output planes, Y then U and V.
    std::vector<std::uint8_t> Output() {
        const std::size_t luma = static_cast<std::size_t>(width_) * height_;
        const std::size_t chroma = static_cast<std::size_t>(width_ / 2) * (height_ / 2);
        std::vector<std::uint8_t> bytes(pyramids_.OutputPlane(Plane::Y), pyramids_.OutputPlane(Plane::Y) + luma);
        if (!grey_) {
            for (Plane plane : {Plane::U, Plane::V}) {
                bytes.insert(bytes.end(), pyramids_.OutputPlane(plane), pyramids_.OutputPlane(plane) + chroma);
            }
        }
        return bytes;
    }

private:
    int width_, height_;
    bool grey_;
    std::vector<std::uint8_t> chroma_;  // the chroma pyramids' first base; every frame sets its own
    PlanePyramids pyramids_;
    WorkerThreads threads_;
    LogFile log_;
    FrameFoveation foveation_;
};

// A resolution map of one of four kinds: blind, sharp everywhere, noise, or detail falling off
// from the centre.
std::vector<std::uint8_t> RandomMap(int width, int height, std::mt19937& random) {
    std::vector<std::uint8_t> map(static_cast<std::size_t>(width) * height);
    const unsigned kind = random() % 4;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double e = std::hypot(x - width / 2, y - height / 2) * 8.0 / std::max(width, 1);
            const std::uint8_t falling = static_cast<std::uint8_t>(255.0 / (1.0 + e));
            const std::uint8_t values[4] = {0, 255, static_cast<std::uint8_t>(random()), falling};
            map[static_cast<std::size_t>(y) * width + x] = values[kind];
        }
    }
    return map;
}

// Checks each band handed over against the planes one thread made without bands: when a band comes,
// its luma rows and the chroma rows they use must be final. Bands run on any thread but never share
// a row, so each row's record is written by one thread.
class CheckedRows final : public FinishedRows {
public:
    CheckedRows(ThreadedMovie& movie, std::vector<std::uint8_t> expected, int width, int height, bool grey)
        : movie_(movie), expected_(std::move(expected)), width_(width), height_(height), grey_(grey),
          calls_(static_cast<std::size_t>(height), 0), right_(static_cast<std::size_t>(height), 0) {}

    void Rows(int first_row, int end_row) override {
        // Only the band's own rows are read: other bands may be under way on other threads.
        const std::size_t luma = static_cast<std::size_t>(width_) * height_;
        const std::size_t chroma = static_cast<std::size_t>(width_ / 2) * (height_ / 2);
        const int chroma_rows = height_ / 2;
        for (int row = first_row; row < end_row; ++row) {
            const std::uint8_t* y = movie_.OutputPlane(Plane::Y) + static_cast<std::ptrdiff_t>(row) * width_;
            bool right = std::equal(y, y + width_, expected_.begin() + static_cast<std::ptrdiff_t>(row) * width_);
            if (!grey_ && chroma_rows > 0) {
                const int c = std::min(row / 2, chroma_rows - 1);
                for (Plane plane : {Plane::U, Plane::V}) {
                    const std::size_t at = (plane == Plane::U ? luma : luma + chroma) +
                                           static_cast<std::size_t>(c) * (width_ / 2);
                    const std::uint8_t* now = movie_.OutputPlane(plane) + static_cast<std::ptrdiff_t>(c) * (width_ / 2);
                    right = right && std::equal(now, now + width_ / 2, expected_.begin() + static_cast<std::ptrdiff_t>(at));
                }
            }
            ++calls_[static_cast<std::size_t>(row)];
            right_[static_cast<std::size_t>(row)] = right ? 1 : 0;
        }
    }

    // Every row handed over once, each final when it came.
    void ExpectEveryRowOnceAndFinal() const {
        for (int row = 0; row < height_; ++row) {
            EXPECT_EQ(calls_[static_cast<std::size_t>(row)], 1) << "row " << row;
            EXPECT_EQ(right_[static_cast<std::size_t>(row)], 1) << "row " << row;
        }
    }

private:
    ThreadedMovie& movie_;
    std::vector<std::uint8_t> expected_;
    int width_, height_;
    bool grey_;
    std::vector<int> calls_;
    std::vector<char> right_;  // not vector<bool>: threads write neighbouring rows
};

// Random movies (sizes down to 1 x 1, grey and colour, 1 to 6 levels, full vision loss with and
// without averaging, still pictures), maps and fixations, foveated frame after frame on one thread
// and on 2, 3 and 8, cut into bands from single rows up: the same output planes, byte total and
// rebuild flag after every frame. A third run hands level 0 over band by band (FinishedRows), on
// one thread or on the many: the same planes, and every row final when it is handed over.
TEST(FrameFoveation, ThreadsGiveTheBytesOfOneThread) {
    std::mt19937 random(90210);
    const auto pick = [&](int lo, int hi) { return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1)); };
    std::vector<std::pair<int, int>> sizes = {{1, 1}, {2, 3}, {3, 2}, {1, 9}, {9, 1}, {4, 4},    {5, 7},
                                              {8, 8}, {17, 9}, {33, 31}, {64, 48}, {127, 65}, {160, 120}};
    for (int k = 0; k < 10; ++k) sizes.push_back({pick(1, 260), pick(1, 200)});
    const int thread_counts[] = {2, 3, 8};
    int round = 0;
    for (const auto& [width, height] : sizes) {
        const bool grey = random() % 3 == 0;
        const int levels = pick(1, 6);
        FoveationSettings settings;
        settings.grey = grey;
        settings.movie_frames = std::vector<int>{1, 2, 7}[random() % 3];
        settings.reverse = random() % 2 == 0;
        settings.full_vision_loss = random() % 2 == 0;
        settings.full_vision_loss_average_frames = std::vector<int>{-1, 0, 1, 3, 15}[random() % 5];
        const int threads = thread_counts[round % 3];
        const BandSize band_size = round % 4 == 3 ? BandSize{} : BandSize{static_cast<std::size_t>(pick(1, 300)), pick(1, 3)};
        ++round;
        SCOPED_TRACE(testing::Message() << width << " x " << height << (grey ? " grey" : " colour") << ", " << levels
                                        << " levels, " << threads << " threads, bands of " << band_size.pixels
                                        << " pixels and " << band_size.min_rows << " rows");

        const int map_width = pick(1, 3 * width), map_height = pick(1, 3 * height);
        std::vector<std::uint8_t> map_samples = RandomMap(map_width, map_height, random);
        const Image map{map_width, map_height, map_width, 0, map_samples.data()};
        MaskSet masks{};
        ASSERT_EQ(CreateMaskSet(&masks, &map, std::max(levels - 1, 1), pick(5, 100) / 100.0, pick(1, 32), pick(1, 32),
                                pick(0, 40)),
                  1)
            << GetFoveateError();
        {
            ThreadedMovie one(width, height, grey, levels, masks, settings, 0, {});
            ThreadedMovie many(width, height, grey, levels, masks, settings, threads, band_size);
            ThreadedMovie finished(width, height, grey, levels, masks, settings, round % 2 == 0 ? threads : 0,
                                   band_size);
            for (int frame = 0; frame < 4; ++frame) {
                std::vector<std::uint8_t> y(static_cast<std::size_t>(width) * height);
                std::vector<std::uint8_t> u(static_cast<std::size_t>(width / 2) * (height / 2) + 1), v(u.size());
                for (auto* plane : {&y, &u, &v}) {
                    for (std::uint8_t& b : *plane) b = static_cast<std::uint8_t>(random());
                }
                // Each its own copy: with a single level the full-vision-loss fill writes into it.
                auto y2 = y, u2 = u, v2 = v, y3 = y, u3 = u, v3 = v;
                const int x = frame == 0 ? width / 2 : pick(-width, 2 * width);
                const int fixation_y = frame == 0 ? height / 2 : pick(-height, 2 * height);
                one.Run({y.data(), grey ? nullptr : u.data(), grey ? nullptr : v.data()}, x, fixation_y);
                many.Run({y2.data(), grey ? nullptr : u2.data(), grey ? nullptr : v2.data()}, x, fixation_y);
                ASSERT_EQ(many.Output(), one.Output()) << "frame " << frame;
                CheckedRows rows(finished, one.Output(), width, height, grey);
                finished.Run({y3.data(), grey ? nullptr : u3.data(), grey ? nullptr : v3.data()}, x, fixation_y, &rows);
                ASSERT_EQ(finished.Output(), one.Output()) << "frame " << frame << ", handed over in bands";
                rows.ExpectEveryRowOnceAndFinal();
                ASSERT_EQ(finished.foveation().total_bytes(), one.foveation().total_bytes()) << "frame " << frame;
                ASSERT_EQ(many.foveation().total_bytes(), one.foveation().total_bytes()) << "frame " << frame;
                ASSERT_EQ(many.foveation().rebuild(), one.foveation().rebuild()) << "frame " << frame;
            }
        }
        DestroyMaskSet(&masks);
    }
}

// A band that fails, on whichever thread it ran, is reported as one thread would report it: the
// thrown text, which is then also the caller's thread's GetFoveateError, and on the line before it
// the filter's reason, which the worker met on its own thread.
TEST(FrameFoveation, ABandsFailureIsTheCallersText) {
    OwnedMaskSet masks(63, 63, 3, 200);
    const struct {
        bool output;  // which pyramid's level 1 gets a geometry of its own
        const char* text;
    } cases[] = {{false, "Could not reduce the image"}, {true, "Could not expand the image"}};
    for (const auto& c : cases) {
        for (int threads : {0, 3}) {
            SCOPED_TRACE(testing::Message() << c.text << ", " << threads << " threads");
            Frame frame(64, 64, 4);
            frame.Paint(10, 20, 30);
            Pyramid* broken = c.output ? frame.y_output.get() : frame.y_source.get();
            broken->level[1].stride += 2;
            WorkerThreads workers(threads);
            LogFile log;
            log.set_console(false);
            FrameFoveation foveation(log, frame.pyramids(), masks.get(), FoveationSettings{},
                                     threads > 0 ? &workers : nullptr, BandSize{1, 1});
            // Another text first, so that the one after the failure shows it was set.
            ASSERT_EQ(SetPyramidBase(nullptr, nullptr), 0);
            try {
                foveation.Run(frame.planes(), 32, 32);
                ADD_FAILURE() << "no failure";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.message(), c.text);
            }
            EXPECT_STREQ(GetFoveateError(), c.text);
            EXPECT_EQ(log.TakeKeptLines(), "Invalid parameters\n");
            broken->level[1].stride -= 2;
        }
    }
}

}  // namespace
}  // namespace lumora
