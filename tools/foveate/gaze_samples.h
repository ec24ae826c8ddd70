#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/ratio.h"

namespace lumora {

// A tracker's own recording as the gaze of an offline render: timestamped samples, one per line
// ("time_ms x y", separated by commas, tabs or spaces; x and y in movie pixels, rounded to the
// nearest pixel), with blank lines, '#' comments and one header line before the first sample
// allowed, and times that never go back. Output frame i is shown at start + i / rate and takes the
// latest sample at or before that time, as a screen refreshing at the movie's rate would have shown
// the newest gaze.
class GazeSamples {
public:
    // Reads and checks the whole file. Throws lumora::Failure "FILE:LINE: reason" for a line that is
    // not a sample, a time that goes back, or a file with no sample.
    explicit GazeSamples(const std::string& file_name);

    // Frames are timed from `start_ms` (the first sample's time when not given) at `rate` frames per
    // second. Throws when the samples do not cover all `frames` output frames: the first frame
    // comes before the first sample, or the last after the last sample.
    void Time(Ratio rate, const double* start_ms, std::int64_t frames);

    // The gaze of output frame `frame`; frames are asked for in order.
    void At(std::int64_t frame, int& x, int& y);

    double first_ms() const { return samples_.front().time_ms; }
    std::size_t size() const { return samples_.size(); }

private:
    struct Sample {
        double time_ms;
        int x;
        int y;
        int line;
    };

    double FrameTime(std::int64_t frame) const;

    std::string file_name_;
    std::vector<Sample> samples_;
    Ratio rate_;
    double start_ms_ = 0.0;
    std::size_t next_ = 0;
};

}  // namespace lumora
