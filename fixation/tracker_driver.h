#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "fixation/fixation_driver.h"
#include "fixation/tracker_link.h"

namespace lumora {

// The gaze from an eye tracker reached over the network (or a library) through a TrackerLink. A
// thread of its own receives everything the tracker sends and keeps the newest valid sample; each
// frame takes that sample without waiting. A tracker that goes silent or drops the connection
// keeps the last gaze while the thread reconnects: a "Warning:" line says so with the time, a line
// says when it is back, and the run ends only when it stays away longer than the source's timeout.
class TrackerFixationDriver final : public FixationDriver {
public:
    // Silence longer than this is announced; before the first message, which a subscription may
    // take a moment to bring, kReconnectAfterUs.
    static constexpr std::int64_t kSilenceUs = 500'000;
    // A connection silent this long is closed and made again (a tracker that restarted may listen
    // anew); a lost one is retried at once, then every kRetryUs.
    static constexpr std::int64_t kReconnectAfterUs = 2'000'000;
    static constexpr std::int64_t kRetryUs = 200'000;

    // Connects, waiting up to the source's timeout for the tracker (SIGINT or SIGTERM end the wait
    // without a message, as the network source's wait does). Throws "Could not connect to ...".
    TrackerFixationDriver(const FixationDriverContext& context, std::unique_ptr<TrackerLink> link);
    // Stops the receiving thread and closes the connection.
    ~TrackerFixationDriver() override;

    // Takes the newest valid sample if a new one came, mapped from the screen into the movie;
    // warns of a silent or lost tracker; throws "... did not come back within N s" once it has been
    // away longer than the timeout.
    void Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y, std::int32_t& x,
               std::int32_t& y) override;

private:
    // What each frame copies from the receiving thread.
    struct Progress {
        std::int64_t last_message_us = 0;  // the last gaze message, or when the wait began
        bool heard = false;                // whether any gaze message has come
        std::uint64_t samples = 0;         // valid samples so far; `sample` is the newest
        TrackerSample sample;
        std::uint64_t losses = 0;  // connections lost so far
    };
    // What the receiving thread hands to the frames, under `mutex_`. The reasons are copied out
    // only when they are to be told, not every frame.
    struct Shared : Progress {
        bool connected = false;
        std::array<char, 200> lost_reason{};  // how the last connection was lost
        std::array<char, 200> reason{};  // why the last attempt to connect failed
    };

    void ReceiveUntilStopped();
    void WarnOfOutage(std::int64_t silent_us, const char* lost_reason);

    std::unique_ptr<TrackerLink> link_;
    std::string description_;
    LogFile& log_;
    std::int32_t movie_width_;
    std::int32_t movie_height_;
    std::int64_t timeout_us_;

    std::mutex mutex_;
    Shared shared_;
    std::atomic<bool> stop_{false};
    std::thread thread_;

    // The frames' own view.
    std::uint64_t samples_taken_ = 0;
    std::uint64_t losses_seen_ = 0;
    bool away_ = false;
    std::int64_t away_since_us_ = 0;
    // The tracker's last message when it went away: it is back once a later one has come.
    std::int64_t last_message_before_us_ = 0;
};

// Screen pixel of a fraction of `extent`: the fraction's pixel, a fraction of exactly 1 (the far
// edge) giving the last one; beyond 0 to 1 the pixels go on beyond the screen, saturating at the
// 32-bit range.
std::int32_t ScreenPixelOfFraction(std::int32_t extent, double fraction);

}  // namespace lumora
