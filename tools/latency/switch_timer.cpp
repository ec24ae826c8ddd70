#include "tools/latency/switch_timer.h"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

#include "base/failure.h"
#include "platform/monotonic_clock.h"
#include "tools/latency/gaze_outlet.h"
#include "tools/latency/screen_probe.h"

namespace lumora {
namespace {

// Stop-and-wait keeps a fresh sample waiting for every frame (1 ms).
constexpr int64_t kStopAndWaitPeriodNs = 1'000'000;
// Rest between reads of the pixel, so that the probe leaves the X server and lumora room on a
// small machine; it is also the resolution of the measurement.
constexpr int64_t kReadIntervalUs = 250;
// The pixel has settled once it has kept its colour this long.
constexpr int64_t kSettledUs = 250'000;
// lumora reads its movie and builds its masks before it takes any gaze.
constexpr int64_t kStartUpUs = 60'000'000;
// Alternations after which A and B are given up as indistinguishable at the probe.
constexpr int kMostAlternations = 12;

int Distance(uint32_t a, uint32_t b) {
    int sum = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        sum += std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF));
    }
    return sum;
}

double Milliseconds(int64_t microseconds) { return static_cast<double>(microseconds) / 1000.0; }

const char* Name(int point) { return point == 0 ? "A" : "B"; }

}  // namespace

SwitchTimer::SwitchTimer(GazeOutlet& outlet, ScreenProbe& probe, const LatencyOptions& options, int probe_x,
                         int probe_y)
    : outlet_(outlet),
      probe_(probe),
      points_{options.a, options.b},
      probe_x_(probe_x),
      probe_y_(probe_y),
      period_ns_(options.stream_hz > 0 ? 1'000'000'000 / options.stream_hz : kStopAndWaitPeriodNs),
      hold_us_(int64_t{options.hold_ms} * 1000),
      timeout_us_(int64_t{options.timeout_ms} * 1000),
      switches_(options.switches) {}

SwitchTimer::Reading SwitchTimer::Step() {
    const int64_t now_ns = MonotonicMicroseconds() * 1000;
    if (now_ns >= next_send_ns_) {
        if (outlet_.Send(points_[current_].x, points_[current_].y) && !first_sent_) first_sent_ = MonotonicMicroseconds();
        next_send_ns_ += period_ns_;
        if (next_send_ns_ <= now_ns) next_send_ns_ = now_ns + period_ns_;  // fell behind: keep the pace from here
    }
    const uint32_t rgb = probe_.Read(probe_x_, probe_y_);
    const int64_t at = MonotonicMicroseconds();
    // The next send's microsecond, rounded up, so that the wait never ends before it is due.
    const int64_t next_send = (next_send_ns_ + 999) / 1000;
    SleepMicroseconds(std::min(next_send, at + kReadIntervalUs) - MonotonicMicroseconds());
    return {rgb, at};
}

void SwitchTimer::SwitchTo(int point, bool now) {
    current_ = point;
    first_sent_.reset();
    if (now) next_send_ns_ = MonotonicMicroseconds() * 1000;
}

uint32_t SwitchTimer::SettleAfterChange(uint32_t from, int64_t deadline) {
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
    const int64_t settle_deadline = reading.at + std::max(timeout_us_, 4 * kSettledUs);
    for (;;) {
        const Reading start = reading;
        do {
            reading = Step();
        } while (reading.rgb == start.rgb && reading.at - start.at < kSettledUs);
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
    int64_t deadline = MonotonicMicroseconds() + kStartUpUs;
    for (int alternation = 0; alternation < kMostAlternations; ++alternation) {
        SwitchTo(1 - current_, true);
        seen.push_back({current_, SettleAfterChange(seen.back().rgb, deadline)});
        deadline = MonotonicMicroseconds() + timeout_us_;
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
        const int64_t pause_end = MonotonicMicroseconds() + pause_us(random);
        while (MonotonicMicroseconds() < pause_end) Step();
        SwitchTo(1 - current_, true);
        const int64_t switched = MonotonicMicroseconds();
        for (;;) {
            const Reading reading = Step();
            if (first_sent_ && ShowsTarget(reading.rgb, current_)) {
                timings.push_back({current_, Milliseconds(reading.at - *first_sent_)});
                break;
            }
            if (reading.at - switched > timeout_us_) {
                throw Failure("switch " + std::to_string(k + 1) + " of " + std::to_string(switches_) + " (to " +
                              Name(current_) + ") was not seen within " +
                              std::to_string(timeout_us_ / 1000) +
                              " ms");
            }
        }
    }
    return timings;
}

std::vector<SwitchTiming> SwitchTimer::Stream() {
    std::vector<SwitchTiming> timings;
    // The calibrated point is held for one hold time before the first switch.
    const int64_t start = MonotonicMicroseconds();
    for (int k = 1; k <= switches_ + 1; ++k) {
        const int64_t end = start + k * hold_us_;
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
