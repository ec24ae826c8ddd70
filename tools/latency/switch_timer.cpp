#include "tools/latency/switch_timer.h"

#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "base/failure.h"
#include "tools/latency/gaze_outlet.h"
#include "tools/latency/screen_probe.h"

namespace lumora {
namespace {

using namespace std::chrono_literals;

// Stop-and-wait keeps a fresh sample waiting for every frame.
constexpr auto kStopAndWaitPeriod = 1ms;
// Rest between reads of the pixel, so that the probe leaves the X server and lumora room on a
// small machine; it is also the resolution of the measurement.
constexpr auto kReadInterval = 250us;
// The pixel has settled once it has kept its colour this long.
constexpr auto kSettled = 250ms;
// lumora reads its movie and builds its masks before it takes any gaze.
constexpr auto kStartUp = 60s;
// Alternations after which A and B are given up as indistinguishable at the probe.
constexpr int kMostAlternations = 12;

int Distance(uint32_t a, uint32_t b) {
    int sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    }
    return sum;
}

double Milliseconds(SwitchTimer::Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

const char* Name(int point) { return point == 0 ? "A" : "B"; }

}  // namespace

SwitchTimer::SwitchTimer(GazeOutlet& outlet, ScreenProbe& probe, const LatencyOptions& options, int probe_x,
                         int probe_y)
    : outlet_(outlet),
      probe_(probe),
      points_{options.a, options.b},
      probe_x_(probe_x),
      probe_y_(probe_y),
      period_(options.stream_hz > 0 ? Clock::duration(std::chrono::nanoseconds(1'000'000'000 / options.stream_hz))
                                    : Clock::duration(kStopAndWaitPeriod)),
      hold_(std::chrono::milliseconds(options.hold_ms)),
      timeout_(std::chrono::milliseconds(options.timeout_ms)),
      switches_(options.switches) {}

SwitchTimer::Reading SwitchTimer::Step() {
    const Clock::time_point now = Clock::now();
    if (now >= next_send_) {
        if (outlet_.Send(points_[current_].x, points_[current_].y) && !first_sent_) first_sent_ = Clock::now();
        next_send_ += period_;
        if (next_send_ <= now) next_send_ = now + period_;  // fell behind: keep the pace from here
    }
    const uint32_t rgb = probe_.Read(probe_x_, probe_y_);
    const Clock::time_point at = Clock::now();
    std::this_thread::sleep_until(std::min(next_send_, at + kReadInterval));
    return {rgb, at};
}

void SwitchTimer::SwitchTo(int point, bool now) {
    current_ = point;
    first_sent_.reset();
    if (now) next_send_ = Clock::now();
}

uint32_t SwitchTimer::SettleAfterChange(uint32_t from, Clock::time_point deadline) {
    Reading reading = Step();
    while (reading.rgb == from) {
        if (reading.at > deadline) {
            const GazePoint& p = points_[current_];
            throw Failure("no change seen at the probe (" + std::to_string(probe_x_) + ", " + std::to_string(probe_y_) +
                          ") after the gaze moved to " + Name(current_) + " (" + std::to_string(p.x) + ", " +
                          std::to_string(p.y) + ")");
        }
        reading = Step();
    }
    const Clock::time_point settle_deadline = reading.at + std::max<Clock::duration>(timeout_, 4 * kSettled);
    for (;;) {
        const Reading start = reading;
        do {
            reading = Step();
        } while (reading.rgb == start.rgb && reading.at - start.at < kSettled);
        if (reading.rgb == start.rgb) return start.rgb;
        if (reading.at > settle_deadline) {
            throw Failure("the picture at the probe keeps changing; the material has to be constant there");
        }
    }
}

void SwitchTimer::Calibrate() {
    struct Settled {
        int point;
        uint32_t rgb;
    };
    std::vector<Settled> seen;
    SwitchTo(0, true);
    // What the screen shows before lumora's picture counts as a colour of A that the alternation
    // below has yet to confirm.
    seen.push_back({0, Step().rgb});
    // The first change may have to wait for lumora's start-up; later ones only for the time-out.
    Clock::time_point deadline = Clock::now() + kStartUp;
    for (int alternation = 0; alternation < kMostAlternations; ++alternation) {
        SwitchTo(1 - current_, true);
        seen.push_back({current_, SettleAfterChange(seen.back().rgb, deadline)});
        deadline = Clock::now() + timeout_;
        const std::size_t n = seen.size();
        if (n >= 3 && seen[n - 1].rgb == seen[n - 3].rgb && seen[n - 1].rgb != seen[n - 2].rgb) {
            colours_[seen[n - 1].point] = seen[n - 1].rgb;
            colours_[seen[n - 2].point] = seen[n - 2].rgb;
            return;
        }
    }
    throw Failure("the probe shows no steady difference between A and B");
}

bool SwitchTimer::ShowsTarget(uint32_t rgb, int target) const {
    return Distance(rgb, colours_[target]) < Distance(rgb, colours_[1 - target]);
}

std::vector<SwitchTiming> SwitchTimer::StopAndWait() {
    std::vector<SwitchTiming> timings;
    std::minstd_rand random(std::random_device{}());
    std::uniform_int_distribution<int> pause_us(0, 20000);
    for (int k = 0; k < switches_; ++k) {
        const Clock::time_point pause_end = Clock::now() + std::chrono::microseconds(pause_us(random));
        while (Clock::now() < pause_end) Step();
        SwitchTo(1 - current_, true);
        const Clock::time_point switched = Clock::now();
        for (;;) {
            const Reading reading = Step();
            if (first_sent_ && ShowsTarget(reading.rgb, current_)) {
                timings.push_back({current_, Milliseconds(reading.at - *first_sent_)});
                break;
            }
            if (reading.at - switched > timeout_) {
                throw Failure("switch " + std::to_string(k + 1) + " of " + std::to_string(switches_) + " (to " +
                              Name(current_) + ") was not seen within " +
                              std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(timeout_).count()) +
                              " ms");
            }
        }
    }
    return timings;
}

std::vector<SwitchTiming> SwitchTimer::Stream() {
    std::vector<SwitchTiming> timings;
    // The calibrated point is held for one hold time before the first switch.
    const Clock::time_point start = Clock::now();
    for (int k = 1; k <= switches_ + 1; ++k) {
        const Clock::time_point end = start + k * hold_;
        bool seen = k == 1;
        for (Reading reading = Step(); reading.at < end; reading = Step()) {
            if (!seen && first_sent_ && ShowsTarget(reading.rgb, current_)) {
                timings.back().latency_ms = Milliseconds(reading.at - *first_sent_);
                seen = true;
            }
        }
        if (k <= switches_) {
            SwitchTo(1 - current_, false);
            timings.push_back({current_, std::nullopt});
        }
    }
    return timings;
}

}  // namespace lumora
