#include "playback/movie_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "playback/frame_stepper.h"

namespace lumora {
namespace {

// The time the clock reads: the tests move it on by hand.
std::int64_t fake_now_us = 0;

class HandSetClock final : public RunClock {
public:
    std::int64_t NowMicroseconds() override { return fake_now_us; }
    std::int64_t RealtimeMicroseconds() override { return fake_now_us; }
    void SleepMicroseconds(std::int64_t) override {}
};
HandSetClock fake_clock;

// The movie frames a screen of `screen_hz` shows, as the frame loop asks the clock: the first
// frame's present starts the clock, each shown frame is followed by the steps the clock gives.
std::vector<int32_t> Shown(MovieClock& clock, FrameStepper stepper, double screen_hz, std::size_t limit) {
    std::vector<int32_t> shown;
    const double period_us = 1e6 / screen_hz;
    const std::int64_t start = fake_now_us;
    for (std::size_t k = 0; !stepper.finished() && k < limit; ++k) {
        fake_now_us = start + static_cast<std::int64_t>(static_cast<double>(k) * period_us);
        clock.Start();
        shown.push_back(stepper.current());
        fake_now_us = start + static_cast<std::int64_t>(static_cast<double>(k + 1) * period_us);
        for (std::int64_t steps = clock.FramesToStep(); steps > 0 && !stepper.finished(); --steps) stepper.Step();
    }
    return shown;
}

// Each movie frame in order and how many shown frames it held for.
struct Hold {
    int32_t frame;
    int shown;
    bool operator==(const Hold&) const = default;
};

std::vector<Hold> Holds(const std::vector<int32_t>& shown) {
    std::vector<Hold> holds;
    for (int32_t frame : shown) {
        if (holds.empty() || holds.back().frame != frame) {
            holds.push_back({frame, 1});
        } else {
            ++holds.back().shown;
        }
    }
    return holds;
}

TEST(MovieClock, HoldsEachMovieFrameForTheShownFramesOfItsTime) {
    fake_now_us = 1000;
    MovieClock clock(30.0, fake_clock);
    const std::vector<int32_t> shown = Shown(clock, FrameStepper(30, 1, false), 120.0, 1000);
    // 30 movie frames at 30 Hz on a 120 Hz screen: a second, four shown frames each, in order.
    ASSERT_EQ(shown.size(), 120u);
    const std::vector<Hold> holds = Holds(shown);
    ASSERT_EQ(holds.size(), 30u);
    for (int32_t f = 0; f < 30; ++f) EXPECT_EQ(holds[static_cast<std::size_t>(f)], (Hold{f, 4})) << f;
    EXPECT_EQ(clock.PlayedRate(), 30.0);
}

TEST(MovieClock, FollowsTheStepperThroughTurnsAndPassesAtAnyScreenRate) {
    struct Case {
        double movie_hz;
        double screen_hz;
        int32_t frames;
        int32_t loops;
        bool reverse;
        std::vector<Hold> holds;
    } const cases[] = {
        // The turning frames of a reverse pass are shown twice in the stepper's order: two holds.
        {30, 60, 3, 1, true, {{0, 2}, {1, 2}, {2, 4}, {1, 2}, {0, 2}}},
        {30, 60, 2, 2, false, {{0, 2}, {1, 2}, {0, 2}, {1, 2}}},
        // A screen slower than the movie skips movie frames rather than slowing the movie.
        {60, 30, 6, 1, false, {{0, 1}, {2, 1}, {4, 1}}},
        // 25 Hz on 60 Hz: two or three shown frames per movie frame, 12 in 5 movie frames.
        {25, 60, 5, 1, false, {{0, 2}, {1, 3}, {2, 2}, {3, 3}, {4, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.movie_hz << " Hz on " << c.screen_hz << " Hz, " << c.frames
                                        << " frames, loops " << c.loops << (c.reverse ? ", reverse" : ""));
        fake_now_us = 5000;
        MovieClock clock(c.movie_hz, fake_clock);
        EXPECT_EQ(Holds(Shown(clock, FrameStepper(c.frames, c.loops, c.reverse), c.screen_hz, 1000)), c.holds);
    }
}

TEST(MovieClock, WithoutARateStepsOncePerShownFrameAndMeasuresTheScreensRate) {
    fake_now_us = 0;
    MovieClock clock(0.0, fake_clock);
    EXPECT_FALSE(clock.paced());
    const std::vector<int32_t> shown = Shown(clock, FrameStepper(10, 6, false), 60.0, 1000);
    EXPECT_EQ(shown.size(), 60u);
    EXPECT_EQ(shown[59], 9);
    EXPECT_NEAR(clock.PlayedRate(), 60.0, 0.01);

    // Under a second of playback the rate is not known.
    MovieClock brief(0.0, fake_clock);
    EXPECT_EQ(Shown(brief, FrameStepper(10, 1, false), 60.0, 1000).size(), 10u);
    EXPECT_EQ(brief.PlayedRate(), 0.0);
}

TEST(MovieClock, StandsStillWhilePaused) {
    fake_now_us = 0;
    MovieClock clock(10.0, fake_clock);
    clock.Pause();  // before the start: nothing to stop
    clock.Start();
    // A 50 Hz screen: the movie's frames are counted from half a shown frame (10 ms) before it.
    fake_now_us = 20000;
    EXPECT_EQ(clock.FramesToStep(), 0);
    fake_now_us = 150000;
    EXPECT_EQ(clock.FramesToStep(), 1);  // frame 1 began at 90 ms
    clock.Pause();
    fake_now_us = 5000000;
    EXPECT_EQ(clock.FramesToStep(), 0);
    clock.Resume();
    // 150 ms of playback at the pause; frame 2 begins at 190 ms, 40 ms after the pause ended.
    fake_now_us = 5039000;
    EXPECT_EQ(clock.FramesToStep(), 0);
    fake_now_us = 5041000;
    EXPECT_EQ(clock.FramesToStep(), 1);
    fake_now_us = 6000000;
    EXPECT_EQ(clock.FramesToStep(), 9);  // 1.15 s of playback: frames 3 to 11 began meanwhile

    // Without a rate the rate played is counted over the playback time, pauses left out: 60 shown
    // frames in 1.2 s on a 50 Hz screen, with a pause of nearly 10 s half-way.
    fake_now_us = 0;
    MovieClock unpaced(0.0, fake_clock);
    unpaced.Start();
    for (int k = 1; k <= 60; ++k) {
        if (k == 31) {
            unpaced.Pause();
            fake_now_us = 10000000;
            unpaced.Resume();
        }
        fake_now_us = (k <= 30 ? 0 : 10000000 - 600000) + k * 20000;
        EXPECT_EQ(unpaced.FramesToStep(), 1);
    }
    EXPECT_NEAR(unpaced.PlayedRate(), 50.0, 1e-9);
}

}  // namespace
}  // namespace lumora
