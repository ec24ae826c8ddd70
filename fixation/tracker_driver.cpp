/*
 * Supplies fixations from an eye tracker reached through a TrackerLink. The constructor starts a
 * receiving thread and waits for its first connection. That thread connects, receives and
 * reconnects the link, while each frame's Query copies a snapshot and maps it into movie pixels.
 * The two sides share only `shared_`, guarded by `mutex_`, and the atomic `stop_`; the frame side
 * keeps its own counters so it can notice new samples and new losses. The link must be
 * disconnected only after the thread has been joined, so that it is never used from two threads at
 * once.
 */
#include "fixation/tracker_driver.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "base/failure.h"
#include "platform/monotonic_clock.h"
#include "platform/stop_signals.h"

namespace lumora {
namespace {

std::int32_t SaturatedPixel(double value) {
    // The negated comparison also catches NaN, which gives the minimum; 3e9 gives the maximum.
    if (!(value > -2147483648.0)) return std::numeric_limits<std::int32_t>::min();
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    // Flooring rather than truncating sends -0.5 to pixel -1, left of the screen, instead of to 0.
    return static_cast<std::int32_t>(std::floor(value));
}

// The wall-clock time of day, for the warnings a lab reads next to its own notes.
void TimeOfDay(char (&text)[16]) {
    const std::int64_t now_us = RealtimeMicroseconds();
    const time_t seconds = static_cast<time_t>(now_us / 1'000'000);
    tm local{};
    ::localtime_r(&seconds, &local);
    // The milliseconds come from the microsecond remainder: 12'345'678 µs gives ".345".
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(now_us % 1'000'000 / 1000));
}

void CopyReason(std::array<char, 200>& target, const std::string& reason) {
    std::snprintf(target.data(), target.size(), "%s", reason.c_str());
}

}  // namespace

std::int32_t ScreenPixelOfFraction(std::int32_t extent, double fraction) {
    const std::int32_t pixel = SaturatedPixel(fraction * extent);
    // With extent 1920, a fraction of 1.0 gives 1920 and is pulled back to 1919, while 1.2 gives
    // 2304 and stays off-screen.
    if (fraction >= 0 && fraction <= 1 && pixel >= extent && extent > 0) return extent - 1;
    return pixel;
}

TrackerFixationDriver::TrackerFixationDriver(const FixationDriverContext& context, std::unique_ptr<TrackerLink> link)
    : link_(std::move(link)),
      description_(link_->Describe()),
      log_(context.log),
      movie_width_(context.settings.movie_width),
      movie_height_(context.settings.movie_height),
      timeout_us_(static_cast<std::int64_t>(context.settings.tracker.timeout_seconds * 1e6)) {
    const std::int64_t started = MonotonicMicroseconds();
    // Silence is measured from the start of the wait, so a tracker that never speaks is still
    // noticed.
    shared_.last_message_us = started;
    log_.Print("Connecting to %s...\n", description_.c_str());
    // From here until the join, the link belongs to the receiving thread.
    thread_ = std::thread([this] { ReceiveUntilStopped(); });
    for (;;) {
        SleepMicroseconds(10'000);
        std::array<char, 200> reason{};
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (shared_.connected) break;
            // The failure text is copied under the lock, so a timeout reports the latest attempt's
            // reason.
            reason = shared_.reason;
        }
        // The object is fully constructed here, so its destructor stops the thread as usual.
        if (StopRequested()) return;  // the run sees the signal and ends before its first frame
        if (MonotonicMicroseconds() - started > timeout_us_) {
            // A throwing constructor runs no destructor, and destroying a joinable std::thread
            // calls std::terminate, so the thread is stopped and joined here before the link is
            // closed.
            stop_ = true;
            thread_.join();
            link_->Disconnect();
            log_.Print("%s\n", reason[0] != '\0' ? reason.data() : "no answer");
            char seconds[32];
            std::snprintf(seconds, sizeof seconds, "%g", context.settings.tracker.timeout_seconds);
            throw Failure("Could not connect to " + description_ + " within " + seconds + " s");
        }
    }
    log_.Print("Connected to %s\n", description_.c_str());
    const std::string note = link_->ConnectionNote();
    if (!note.empty()) log_.Print("%s\n", note.c_str());
}

TrackerFixationDriver::~TrackerFixationDriver() {
    // Stop, join, then disconnect, so the link is never closed while the thread may still use it.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    link_->Disconnect();
}

void TrackerFixationDriver::ReceiveUntilStopped() {
    bool connected = false;
    std::int64_t connected_at = 0;
    std::int64_t next_attempt = 0;
    TrackerSample newest;
    while (!stop_) {
        const std::int64_t now = MonotonicMicroseconds();
        if (!connected) {
            // next_attempt starts at 0, so the first attempt is immediate.
            if (now < next_attempt) {
                SleepMicroseconds(10'000);
                continue;
            }
            const std::string failure = link_->Connect();
            // The lock is taken only after Connect, so a slow connection does not hold up the
            // frames.
            const std::lock_guard<std::mutex> lock(mutex_);
            if (!failure.empty()) {
                CopyReason(shared_.reason, failure);
                next_attempt = MonotonicMicroseconds() + kRetryUs;
                continue;
            }
            connected = true;
            // connected_at keeps a fresh connection from being judged silent by a message time
            // left over from before it was made.
            connected_at = MonotonicMicroseconds();
            shared_.connected = true;
            continue;
        }
        // The 10 ms wait bounds how long `stop_` can go unchecked beyond the receive itself.
        const TrackerReceipt receipt = link_->Receive(10, newest);
        const std::int64_t after = MonotonicMicroseconds();
        bool close = false;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            if (receipt.messages > 0) {
                shared_.last_message_us = after;
                shared_.heard = true;
            }
            if (receipt.valid) {
                shared_.sample = newest;
                ++shared_.samples;
            }
            // Both spans must exceed 2 s. Example: last message at 0 s and a reconnect at 3 s; at
            // 4 s the silence is 4 s but the connection is only 1 s old, so it is closed at 5 s.
            const bool silent_too_long =
                after - shared_.last_message_us > kReconnectAfterUs && after - connected_at > kReconnectAfterUs;
            close = receipt.lost || silent_too_long;
            if (receipt.lost) {
                ++shared_.losses;
                CopyReason(shared_.lost_reason, receipt.reason);
            }
        }
        // Closing may be slow (a library's close can wait on its own threads), and the frames take
        // `mutex_` every time: close outside it.
        if (close) {
            link_->Disconnect();
            connected = false;
            // Either value is no later than the next loop's `now`, so the reconnect is tried at
            // once; only failed attempts wait kRetryUs.
            next_attempt = receipt.lost ? 0 : after;
        }
    }
}

void TrackerFixationDriver::Query(const VideoGeometry& video, std::int32_t, std::int32_t, std::int32_t& x,
                                  std::int32_t& y) {
    Progress state;
    std::array<char, 200> lost_reason;  // set only when a loss is new
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Copies only the Progress part, leaving the two 200-byte reason arrays behind.
        state = static_cast<const Progress&>(shared_);
        // lost_reason is read later only under the same condition (lost_now), so it is always set
        // when used.
        if (state.losses != losses_seen_) lost_reason = shared_.lost_reason;
    }
    const std::int64_t now = MonotonicMicroseconds();
    // With no new sample, x and y are left untouched, so the caller keeps the last gaze.
    if (state.samples != samples_taken_) {
        samples_taken_ = state.samples;
        const TrackerSample& sample = state.sample;
        const std::int32_t screen_x = sample.fraction ? ScreenPixelOfFraction(video.screen_width, sample.x)
                                                      : SaturatedPixel(sample.x);
        const std::int32_t screen_y = sample.fraction ? ScreenPixelOfFraction(video.screen_height, sample.y)
                                                      : SaturatedPixel(sample.y);
        MapToMovie(video, movie_width_, movie_height_, screen_x, screen_y, x, y);
        StampSample(sample.arrived_us);
        StampTrackerTime(sample.has_tracker_time, sample.tracker_time);
    }

    const std::int64_t silent_us = now - state.last_message_us;
    const bool lost_now = state.losses != losses_seen_;
    losses_seen_ = state.losses;
    // The limit is 2 s until the first message has arrived and 0.5 s afterwards.
    const std::int64_t silence_limit = state.heard ? kSilenceUs : kReconnectAfterUs;
    if (!away_ && (silent_us > silence_limit || lost_now)) {
        away_ = true;
        // A silence is dated from the tracker's last message and a loss from now, so the timeout
        // counts from the start of the outage.
        away_since_us_ = lost_now ? now : state.last_message_us;
        last_message_before_us_ = state.last_message_us;
        WarnOfOutage(silent_us, lost_now ? lost_reason.data() : nullptr);
    } else if (away_ && state.last_message_us > last_message_before_us_ && !lost_now) {
        away_ = false;
        char time_of_day[16];
        TimeOfDay(time_of_day);
        log_.Print("%s: %s is back after %.1f s\n", time_of_day, description_.c_str(),
                   static_cast<double>(now - away_since_us_) / 1e6);
    }
    // Example: with a 5 s timeout and the last message at 10 s, the run throws on the first frame
    // after 15 s.
    if (away_ && now - away_since_us_ > timeout_us_) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(timeout_us_) / 1e6);
        throw Failure("The gaze tracker did not come back within " + std::string(seconds) + " s: " + description_);
    }
}

void TrackerFixationDriver::WarnOfOutage(std::int64_t silent_us, const char* lost_reason) {
    char time_of_day[16];
    TimeOfDay(time_of_day);
    const double limit = static_cast<double>(timeout_us_) / 1e6;
    if (lost_reason != nullptr) {
        log_.Print("Warning: %s: %s dropped the connection (%s); the last gaze is kept while it reconnects, for "
                   "at most %g s\n",
                   time_of_day, description_.c_str(), lost_reason, limit);
    } else {
        log_.Print("Warning: %s: %s has sent no gaze for %.1f s; the last gaze is kept while it reconnects, "
                   "for at most %g s\n",
                   time_of_day, description_.c_str(), static_cast<double>(silent_us) / 1e6, limit);
    }
}

}  // namespace lumora
