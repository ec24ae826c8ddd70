#pragma once

#include <cstdint>
#include <string>

#include "run/record_file.h"

namespace lumora {

class LogFile;

// One shown frame as the timing record sees it. Times are microseconds of the monotonic clock.
struct FrameTiming {
    int frame = 0;        // frames shown before this one
    int movie_frame = 0;  // the movie frame shown
    std::int32_t gaze_x = 0;
    std::int32_t gaze_y = 0;
    std::int64_t sample_us = 0;  // when the gaze sample arrived; 0 while there was none
    std::int64_t work_start_us = 0;
    std::int64_t work_end_us = 0;
    std::int64_t present_us = 0;  // when the present returned
    std::int64_t interval_us = 0;  // since the previous present; 0 for the first
    // The refreshes the frame missed: 0 when it came within 1.5 refresh periods of the previous
    // present (or of the end of a pause or a pacing wait), one more for each further period.
    int missed = 0;
    // Steps of the movie before this frame: a frame held on the screen (--movie-rate) has the step of
    // the frame before it, so a replay knows that its pyramids were kept.
    std::int64_t movie_step = 0;
    // The tracker's own time of the gaze sample shown, seconds of its clock; left empty in the record
    // for sources that send none.
    bool has_tracker_time = false;
    double tracker_time = 0;
    // The wall clock at the present (CLOCK_REALTIME, microseconds since 1970), to match the record
    // with other devices' logs; the monotonic columns stay the ones to subtract.
    std::int64_t realtime_us = 0;
    // The movie frame is shown again because the next one was not decoded yet (a movie decoded as
    // it plays, whose decoder fell behind the screen).
    bool movie_late = false;
};

// The per-frame timing record: a CSV file with a header and one row per frame shown (the run's
// summary line is TimingSummary's). Readers take its columns by name. Written under a temporary
// name and renamed into place as the fixation log is: a run that fails before its first frame
// leaves an earlier record untouched. Rows are buffered and flushed at least once a second.
class TimingLog {
public:
    // An empty name leaves the record without a file. Throws "Could not open timing log file for
    // writing".
    void Open(const std::string& file_name, LogFile& log);
    bool enabled() const { return file_.is_open(); }
    // Throws "Could not write timing log file", the file name and the reason on the line before.
    void Write(const FrameTiming& timing);
    // Flushes, closes and renames the record into place; throws as Write does.
    void Close() { file_.Close(); }

private:
    RecordFile file_{"timing log file", "Could not open timing log file for writing",
                     "Could not write timing log file"};
};

}  // namespace lumora
