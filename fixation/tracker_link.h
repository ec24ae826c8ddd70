#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace lumora {

// One gaze sample as a tracker sent it.
struct TrackerSample {
    double x = 0;
    double y = 0;
    bool fraction = true;  // x and y are fractions of the screen (0 at the left or top, 1 at the right or
                           // bottom); otherwise screen pixels from the display's top-left corner
    bool has_tracker_time = false;
    double tracker_time = 0;  // the tracker's own clock, seconds
    std::int64_t arrived_us = 0;  // the end of the receive that delivered it, monotonic microseconds
};

// What one Receive found.
struct TrackerReceipt {
    int messages = 0;     // gaze messages that arrived, valid or not: the tracker is alive
    bool valid = false;   // whether `newest` was set: the newest valid sample among them
    bool lost = false;    // the connection has gone; `reason` says how
    std::string reason;

    // Marks the connection as gone, keeping what arrived before it went, for `return receipt.Lost(...)`.
    TrackerReceipt& Lost(std::string how) {
        lost = true;
        reason = std::move(how);
        return *this;
    }
};

// One tracker protocol, used by TrackerFixationDriver from its receiving thread only.
class TrackerLink {
public:
    virtual ~TrackerLink() = default;

    // How messages name the tracker: "the Pupil Core tracker at 127.0.0.1:50020 (surface screen)".
    virtual std::string Describe() const = 0;
    // Connects, taking at most a few seconds; an empty text on success, otherwise why not.
    virtual std::string Connect() = 0;
    // Waits at most `wait_ms` for gaze, then takes every message that has arrived without waiting.
    virtual TrackerReceipt Receive(int wait_ms, TrackerSample& newest) = 0;
    // Closes the connection; Connect may follow.
    virtual void Disconnect() = 0;
    // A line about the connection just made, for the log; empty for none.
    virtual std::string ConnectionNote() const { return ""; }

protected:
    TrackerLink() = default;
    TrackerLink(const TrackerLink&) = delete;
    TrackerLink& operator=(const TrackerLink&) = delete;
};

}  // namespace lumora
