#pragma once

#include <cstdint>
#include <string>

#include "base/log_file.h"
#include "fixation/fixation_kind.h"
#include "fixation/gaze_source_address.h"
#include "fixation/fixation_wait.h"
#include "fixation/video_mapping.h"
#include "platform/cursor_access.h"
#include "platform/monotonic_clock.h"

namespace lumora {

// What a fixation source needs from the run's settings at construction.
struct FixationSettings {
    FixationKind kind = FixationKind::Cursor;
    std::string file_name;            // File: the fixation file
    std::string library_name;         // Dll: the plug-in, loaded by exactly this name
    std::string serial_port = "COM1";  // Serial: "COMn" or a device path
    std::string network_port = "7480";  // Network: a service name or a port number
    GazeSourceAddress tracker;          // PupilCore, OpenGaze, Lsl: the tracker, from --gaze
    std::int32_t movie_width = 0;
    std::int32_t movie_height = 0;
};

// Everything a driver may use while it opens: the settings, the log for what it announces, and the
// screen's pointer.
struct FixationDriverContext {
    const FixationSettings& settings;
    LogFile& log;
    CursorAccess& cursor;
};

// One kind of fixation input. A driver opens its source in its constructor (throwing the source's
// message, with nothing left open), answers one query per frame, and closes or releases the source
// in its destructor, which never throws.
class FixationDriver {
public:
    virtual ~FixationDriver() = default;

    // Takes one sample into x and y, in movie pixels; a source without a new sample leaves them as
    // they are. `video` is the run's current screen and video rectangle; the origin is the desktop
    // position of the display's top-left corner. Throws the source's message.
    virtual void Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y,
                       std::int32_t& x, std::int32_t& y) = 0;

    // Query for a source that may have to wait for its sample: `wait` is asked between short slices
    // of the wait, and false comes back, with x and y untouched, once it says to stop. Sources that
    // never wait longer than their own time limits take the sample as Query does.
    virtual bool QueryUnlessStopped(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y,
                                    std::int32_t& x, std::int32_t& y, FixationWait& wait) {
        static_cast<void>(wait);
        Query(video, origin_x, origin_y, x, y);
        return true;
    }

    // When the sample now held arrived, in microseconds of the monotonic clock; 0 before the first.
    std::int64_t sample_time() const { return sample_time_; }
    // The tracker's own time of the sample now held, in seconds of its clock; false for sources that
    // send none.
    bool tracker_time(double& seconds) const {
        seconds = tracker_time_;
        return has_tracker_time_;
    }

protected:
    FixationDriver() = default;
    // Called by a driver at the moment its sample arrived: the end of the read or receive that
    // delivered it, not the moment the frame asked.
    void StampSample(std::int64_t arrived) { sample_time_ = arrived; }
    void StampSampleNow() { sample_time_ = MonotonicMicroseconds(); }
    void StampTrackerTime(bool has_time, double seconds) {
        has_tracker_time_ = has_time;
        tracker_time_ = seconds;
    }
    FixationDriver(const FixationDriver&) = delete;
    FixationDriver& operator=(const FixationDriver&) = delete;

private:
    std::int64_t sample_time_ = 0;
    bool has_tracker_time_ = false;
    double tracker_time_ = 0;
};

}  // namespace lumora
