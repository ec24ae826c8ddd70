// The frame loop's two waits, driven by a clock of the test's own: the pacing down to output_fps,
// and the late gaze read on a screen whose presents return at its refreshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "run/frame_pacer.h"
#include "run/frame_rate_meter.h"
#include "run/gaze_read_timer.h"
#include "run/loop_wait.h"
#include "run/present_timing.h"
#include "tests/run/fake_clock.h"

namespace lumora {
namespace {

using test::FakeClock;

// The keys as the waits see them: nothing pressed, or Escape or Space after so many askings.
class ScriptedKeys final : public LoopWait {
public:
    bool KeepWaiting() override {
        ++asked_;
        if (asked_ == escape_at_) return false;
        if (asked_ == space_at_) paused_ = true;
        return true;
    }
    bool paused() const override { return paused_; }

    long asked_ = 0;
    long escape_at_ = -1;
    long space_at_ = -1;
    bool paused_ = false;
};

TEST(FramePacer, HoldsTheWantedRateToTheMicrosecond) {
    for (const double fps : {60.0, 120.0, 144.0}) {
        SCOPED_TRACE(fps);
        // Each reading of the clock costs 20 us, as a spin would.
        FakeClock clock(1000000000, 20);
        FrameRateMeter meter(clock);
        FramePacer pacer(clock, meter);
        ScriptedKeys keys;
        const std::int64_t start = clock.now();
        std::vector<std::int64_t> presents;
        while (clock.now() - start < 10000000) {
            clock.Advance(2000);  // the frame's work
            presents.push_back(clock.now());
            ASSERT_TRUE(pacer.Wait(fps, keys));
            meter.CountFrame();
        }
        // The meter lets the first frames through sooner, then holds every frame to the average since
        // its reset, in its whole milliseconds.
        const double period_ms = 1000.0 / fps;
        EXPECT_NEAR(static_cast<double>(presents.size()), 10 * fps, 2.0);
        for (std::size_t i = 3; i < presents.size(); ++i) {
            const std::int64_t interval = presents[i] - presents[i - 1];
            EXPECT_GE(interval, static_cast<std::int64_t>(std::floor(period_ms)) * 1000 - 100) << i;
            ASSERT_LE(interval, static_cast<std::int64_t>(std::ceil(period_ms)) * 1000 + 100) << i;
        }
        const double mean_us =
            static_cast<double>(presents.back() - presents[3]) / static_cast<double>(presents.size() - 4);
        EXPECT_NEAR(mean_us, 1000.0 * period_ms, 1000.0 * period_ms / 500);
    }
}

TEST(FramePacer, WaitsOneFramePeriodAtMostAndGivesWayToTheKeys) {
    FakeClock clock(1000000000, 10);
    FrameRateMeter meter(clock);
    FramePacer pacer(clock, meter);
    ScriptedKeys keys;
    // Ten frames in no time: the average is far above 120, yet the wait ends 8.33 ms after the
    // present, not at 8 or 9 whole milliseconds.
    for (int i = 0; i < 10; ++i) meter.CountFrame();
    const std::int64_t presented = clock.now();
    ASSERT_TRUE(pacer.Wait(120.0, keys));
    EXPECT_TRUE(pacer.held());
    EXPECT_NEAR(static_cast<double>(clock.now() - presented), 8333.3, 40.0);

    // At a rate that waits for ever, Space ends the wait with the run going on, Escape ends the run.
    keys.space_at_ = keys.asked_ + 1000;
    EXPECT_TRUE(pacer.Wait(1e-308, keys));
    EXPECT_TRUE(keys.paused());
    keys.paused_ = false;
    keys.escape_at_ = keys.asked_ + 1000;
    EXPECT_FALSE(pacer.Wait(1e-308, keys));

    // Once the average is down to the rate, no wait at all.
    meter.Reset();
    clock.Advance(1000000);
    EXPECT_TRUE(pacer.Wait(120.0, keys));
    EXPECT_FALSE(pacer.held());
}

// A screen that takes a frame at each of its refreshes: a present submitted at `t` returns at the
// first refresh after its own copy of `copy_us` is done. The loop waits to read the gaze, works,
// presents and records, as the frame loop does.
struct VsyncScreen {
    VsyncScreen(double refresh, int rate, std::int64_t copy, std::int64_t work)
        : refresh_us(refresh), reported_rate(rate), copy_us(copy), work_us(work) {}

    double refresh_us;   // the screen's true period
    int reported_rate;   // what the mode says, 0 for nothing
    std::int64_t copy_us;
    std::int64_t work_us;
    std::function<std::int64_t(int frame)> extra_work = [](int) { return std::int64_t{0}; };

    FakeClock clock{1000000000};
    PresentTiming timing;
    GazeReadTimer timer{clock, timing};
    ScriptedKeys keys;

    int frames = 0;
    int refreshes_missed = 0;  // as the screen knows them
    int recorded_missed = 0;   // as the record counts them
    int waits = 0;
    int back_offs = 0;
    std::vector<int> missed_by_frame;
    std::vector<std::int64_t> ages;  // refresh minus gaze read, for the frames after `settle_us`

    std::int64_t NextRefreshAfter(std::int64_t t) const {
        return static_cast<std::int64_t>(std::ceil(static_cast<double>(t) / refresh_us + 1e-9) * refresh_us);
    }

    void Play(std::int64_t duration_us, std::int64_t settle_us) {
        timing.SetRefreshRate(reported_rate);
        const std::int64_t start = clock.now();
        std::int64_t previous = 0;
        while (clock.now() - start < duration_us) {
            const bool was_backing_off = timer.backing_off();
            ASSERT_TRUE(timer.Wait(keys));
            if (timer.waited()) ++waits;
            const std::int64_t read = clock.now();
            clock.Advance(work_us + extra_work(frames));
            const std::int64_t work_end = clock.now();
            const std::int64_t present = NextRefreshAfter(work_end + copy_us);
            clock.Set(present);
            if (previous != 0) {
                refreshes_missed += static_cast<int>(std::llround((present - previous) / refresh_us)) - 1;
            }
            previous = present;
            const int missed = timing.Record(present, work_end - read, timer.waited());
            timer.FrameShown(missed);
            recorded_missed += missed;
            missed_by_frame.push_back(missed);
            if (!was_backing_off && timer.backing_off()) ++back_offs;
            if (present - start >= settle_us) ages.push_back(present - read);
            ++frames;
        }
    }

    std::int64_t MedianAge() {
        std::sort(ages.begin(), ages.end());
        return ages[ages.size() / 2];
    }
};

TEST(GazeReadTimer, LeadSettlesJustAboveWhatAFrameNeedsAndMissesAreCounted) {
    const struct Case {
        const char* name;
        double refresh_us;
        int reported_rate;
        std::int64_t copy_us;
        std::int64_t work_us;
    } cases[] = {
        {"60 Hz, slow copy", 1000000.0 / 60, 60, 4500, 300},
        {"60 Hz, slow work", 1000000.0 / 60, 60, 200, 3000},
        {"144 Hz", 1000000.0 / 144, 144, 1000, 2000},
        // The mode says nothing (as under Xvfb): the period is measured first, then waited on.
        {"unreported 62.9 Hz", 15900.0, 0, 4500, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VsyncScreen screen{c.refresh_us, c.reported_rate, c.copy_us, c.work_us};
        screen.Play(70000000, 10000000);
        const std::int64_t needed = c.copy_us + c.work_us;
        // Read at the start of the frame, the gaze would be a whole period old; read late, it is a
        // little more than the frame needs, and well under 1 frame in 100 misses its refresh.
        EXPECT_GE(screen.MedianAge(), needed);
        EXPECT_LT(screen.MedianAge(), needed + static_cast<std::int64_t>(c.refresh_us / 10));
        EXPECT_GT(screen.waits, screen.frames * 9 / 10);
        EXPECT_LT(screen.refreshes_missed, screen.frames / 200);
        EXPECT_EQ(screen.back_offs, 0);
        EXPECT_EQ(screen.recorded_missed, screen.refreshes_missed);
    }
}

TEST(GazeReadTimer, FramesLongerThanAPeriodAreFlaggedWithTheRefreshesTheyMissed) {
    VsyncScreen screen{1000000.0 / 60, 60, 4500, 300};
    // Frame 1000 works 2.2 periods, frames 2000 to 2099 a whole period each.
    screen.extra_work = [](int frame) -> std::int64_t {
        if (frame == 1000) return 36667;
        return frame >= 2000 && frame < 2100 ? 16667 : 0;
    };
    screen.Play(60000000, 0);
    EXPECT_GE(screen.missed_by_frame[1000], 2);
    EXPECT_EQ(screen.missed_by_frame[999], 0);
    EXPECT_EQ(screen.missed_by_frame[1001], 0);
    EXPECT_EQ(screen.recorded_missed, screen.refreshes_missed);
    // Frames that cannot make a refresh do not wait for one.
    EXPECT_GE(screen.refreshes_missed, 100);
}

TEST(GazeReadTimer, BacksOffWhenItsWaitsWakeTooLate) {
    // A loaded machine: every 40th sleep of the wait ends 12 ms late. Waiting on regardless would
    // miss a refresh every few frames; backing off keeps the misses under 1 in 100.
    VsyncScreen screen{1000000.0 / 60, 60, 4500, 300};
    screen.clock.Overshoot(40, 12000);
    screen.Play(120000000, 0);
    EXPECT_LT(screen.refreshes_missed, screen.frames / 100) << screen.frames << " frames, " << screen.back_offs << " back-offs, " << screen.waits << " waits";
    EXPECT_EQ(screen.recorded_missed, screen.refreshes_missed);
    // The wait comes back after each back-off, for a try: a back-off of 10 s comes again and again.
    EXPECT_GE(screen.back_offs, 8);
    EXPECT_GT(screen.waits, 2 * screen.back_offs);
}

TEST(GazeReadTimer, AStaleLastPresentHoldsAFrameBackAPeriodAtMostAndKeysEndTheWait) {
    VsyncScreen screen{1000000.0 / 60, 60, 4500, 300};
    screen.Play(2000000, 0);
    ASSERT_GT(screen.timer.lead_us(), 0);
    // After a long pause the next read is due in the past: no wait.
    screen.clock.Advance(5000000);
    ASSERT_TRUE(screen.timer.Wait(screen.keys));
    EXPECT_FALSE(screen.timer.waited());

    // Space during the wait ends it at once; Escape ends the run.
    const std::int64_t before = screen.clock.now();
    screen.timing.Record(before, 300, false);
    screen.keys.space_at_ = screen.keys.asked_ + 2;
    EXPECT_TRUE(screen.timer.Wait(screen.keys));
    EXPECT_TRUE(screen.keys.paused());
    EXPECT_LT(screen.clock.now() - before, 3000);
    screen.keys.paused_ = false;
    screen.keys.escape_at_ = screen.keys.asked_ + 2;
    EXPECT_FALSE(screen.timer.Wait(screen.keys));
}

}  // namespace
}  // namespace lumora
