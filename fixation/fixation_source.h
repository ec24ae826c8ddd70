#pragma once

#include <cstdint>
#include <memory>

#include "base/log_file.h"
#include "fixation/fixation_driver.h"
#include "fixation/video_mapping.h"
#include "platform/cursor_access.h"

namespace lumora {

// Where the viewer looks, in movie pixels, updated once per frame by Query. It starts at the
// movie's centre and is never clamped: a gaze beyond the picture gives values beyond it.
class FixationSource {
public:
    // Opens the driver of the chosen kind; throws its message, or "Invalid fixation source type
    // value" for a kind without a driver. The network kind waits until a client connects,
    // announcing the wait and the client on `log`; SIGINT or SIGTERM ends that wait, and the source
    // is then made without a client: StopRequested() tells the caller to end the run.
    FixationSource(const FixationSettings& settings, LogFile& log, CursorAccess& cursor);
    // Closes the file, releases and unloads the plug-in, or closes the client or the serial port,
    // whichever the kind opened. Never throws.
    ~FixationSource();
    FixationSource(const FixationSource&) = delete;
    FixationSource& operator=(const FixationSource&) = delete;

    // Takes one sample. `video` is the run's current screen and video rectangle; the origin is
    // the desktop position of the display's top-left corner. Throws the source's message.
    void Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y) {
        driver_->Query(video, origin_x, origin_y, x_, y_);
    }
    // Query that asks `wait` between short slices of a wait for the sample; false, with the
    // fixation as it was, when the wait was stopped.
    bool Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y, FixationWait& wait) {
        return driver_->QueryUnlessStopped(video, origin_x, origin_y, x_, y_, wait);
    }

    std::int32_t x() const { return x_; }
    std::int32_t y() const { return y_; }
    // When the sample behind x() and y() arrived, in microseconds of the monotonic clock (the
    // clock of MonotonicMicroseconds); 0 while the gaze is still the starting centre.
    std::int64_t sample_time() const { return driver_->sample_time(); }
    // The tracker's own time of that sample, seconds of its clock; false for sources without one.
    bool tracker_time(double& seconds) const { return driver_->tracker_time(seconds); }

private:
    std::int32_t x_;
    std::int32_t y_;
    std::unique_ptr<FixationDriver> driver_;
};

}  // namespace lumora
