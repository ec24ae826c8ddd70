/*
 * Checks FrameStepper, which walks frame indices for a set number of passes, can bounce back in
 * reverse, and reports when it is finished. Shown collects frames the way a playback loop would,
 * capped at a limit so an endless stepper still returns.
 */
#include "playback/frame_stepper.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumora {
namespace {

// The frames the frame loop shows: it stops before a frame once the passes are used up.
std::vector<int32_t> Shown(FrameStepper stepper, std::size_t limit) {
    std::vector<int32_t> shown;
    // Testing finished before reading current means a stepper with zero loops shows no frames.
    while (!stepper.finished() && shown.size() < limit) {
        shown.push_back(stepper.current());
        stepper.Step();
    }
    return shown;
}

struct PlayCase {
    int32_t frames;
    int32_t loops;
    bool reverse;
    std::vector<int32_t> shown;
};

TEST(FrameStepper, PlaysItsPassesAndStops) {
    // In reverse, one pass runs forward and then back, showing each end frame twice, so 3 frames
    // and 2 loops show 12 frames.
    const PlayCase cases[] = {
        {3, 2, false, {0, 1, 2, 0, 1, 2}},
        {3, 1, true, {0, 1, 2, 2, 1, 0}},
        {3, 2, true, {0, 1, 2, 2, 1, 0, 0, 1, 2, 2, 1, 0}},
        {1, 3, false, {0, 0, 0}},
        {1, 1, true, {0, 0}},
        {2, 1, true, {0, 1, 1, 0}},
        {3, 0, false, {}},
    };
    for (const PlayCase& c : cases) {
        EXPECT_EQ(Shown(FrameStepper(c.frames, c.loops, c.reverse), 100), c.shown)
            << c.frames << " frames, loops " << c.loops << (c.reverse ? ", reverse" : "");
    }
}

TEST(FrameStepper, NegativeLoopsPlayForever) {
    FrameStepper forwards(3, -1, false);
    EXPECT_EQ(Shown(forwards, 7), (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0}));
    FrameStepper backwards(2, -1, true);
    std::vector<int32_t> shown;
    for (int i = 0; i < 9; ++i) {
        shown.push_back(backwards.current());
        backwards.Step();
        // Stepping never lowers a negative count, which is why such a stepper never finishes.
        EXPECT_EQ(backwards.loops_left(), -1);
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{0, 1, 1, 0, 0, 1, 1, 0, 0}));
}

TEST(FrameStepper, TurnsAndWrapsAsItSteps) {
    FrameStepper stepper(3, 5, true);
    EXPECT_EQ(stepper.Step(), 1);
    EXPECT_EQ(stepper.Step(), 2);
    EXPECT_EQ(stepper.Step(), 2);  // the turn: same frame, now backwards, no pass counted
    EXPECT_EQ(stepper.direction(), -1);
    EXPECT_EQ(stepper.loops_left(), 5);
    EXPECT_EQ(stepper.Step(), 1);
    EXPECT_EQ(stepper.Step(), 0);
    EXPECT_EQ(stepper.Step(), 0);  // back at the start: a pass is over
    EXPECT_EQ(stepper.direction(), 1);
    EXPECT_EQ(stepper.loops_left(), 4);
}

TEST(FrameStepper, EmptyStepperStaysPut) {
    // A default stepper is finished from the start, and Step leaves it on frame 0, facing
    // forwards.
    FrameStepper stepper;
    EXPECT_TRUE(stepper.finished());
    EXPECT_EQ(stepper.Step(), 0);
    EXPECT_EQ(stepper.direction(), 1);
}

}  // namespace
}  // namespace lumora
