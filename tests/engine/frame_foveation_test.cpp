#include "engine/frame_foveation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "base/failure.h"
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
    FrameFoveation foveation(PyramidsOf(pyramids), masks.get(), colour);
    foveation.Run({y.data(), u.data(), v.data()}, 320, 240);
    // Y: one level-0 pixel and the 40 x 30 coarsest level; U and V: their 20 x 15 coarsest levels.
    EXPECT_EQ(foveation.total_bytes(), 1 + 40 * 30 + 2 * 20 * 15);
    foveation.Run({y.data(), u.data(), v.data()}, 320, 240);
    EXPECT_EQ(foveation.total_bytes(), 2 * (1 + 40 * 30 + 2 * 20 * 15));

    PlanePyramids grey_pyramids(640, 480, true, nullptr, nullptr, 5);
    FoveationSettings grey = colour;
    grey.grey = true;
    FrameFoveation grey_foveation(PyramidsOf(grey_pyramids), masks.get(), grey);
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
        FrameFoveation foveation(frame.pyramids(), masks.get(), settings);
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

TEST(FrameFoveation, FullVisionLossFillsWithTheRunningMeanOfEachPlane) {
    OwnedMaskSet masks(31, 31, 2, 0);
    Frame frame(32, 32, 3);
    FoveationSettings settings;
    settings.movie_frames = 10;
    settings.full_vision_loss = true;
    settings.full_vision_loss_average_frames = 3;
    FrameFoveation foveation(frame.pyramids(), masks.get(), settings);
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
    FrameFoveation foveation(frame.pyramids(), masks.get(), settings);
    frame.Paint(7, 250, 0);
    foveation.Run(frame.planes(), 16, 16);
    EXPECT_TRUE(Uniform(frame.y_out, 128));
    EXPECT_TRUE(Uniform(frame.u_out, 128));
    EXPECT_TRUE(Uniform(frame.v_out, 128));
}

TEST(FrameFoveation, ThrowsTheEngineText) {
    OwnedMaskSet masks(31, 31, 2, 0);
    Frame frame(32, 32, 3);
    FrameFoveation foveation(frame.pyramids(), masks.get(), FoveationSettings{});
    try {
        foveation.Run({nullptr, nullptr, nullptr}, 0, 0);
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "Invalid parameters");
    }
}

}  // namespace
}  // namespace lumora
