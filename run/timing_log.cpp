/*
 * Writes the per-frame timing record as CSV through a RecordFile. Open writes the column header as
 * a header rather than a record, so a failure before the first row leaves an earlier file of that
 * name in place. Write then adds one row per shown frame, in the header's column order.
 */
#include "run/timing_log.h"

#include <cinttypes>
#include <cstdio>

namespace lumora {
namespace {

constexpr const char* kHeader =
    "frame,movie_frame,gaze_x,gaze_y,sample_us,work_start_us,work_end_us,present_us,interval_us,missed,movie_step,"
    "tracker_time,realtime_us,movie_late\n";

}  // namespace

void TimingLog::Open(const std::string& file_name, LogFile& log) {
    file_.Open(file_name, log);
    file_.WriteHeader(kHeader);
}

void TimingLog::Write(const FrameTiming& timing) {
    // The tracker_time column stays empty for sources that send no time of their own.
    char tracker_time[40] = "";
    if (timing.has_tracker_time) std::snprintf(tracker_time, sizeof tracker_time, "%.6f", timing.tracker_time);
    file_.Write("%d,%d,%" PRId32 ",%" PRId32 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64
                ",%d,%" PRId64 ",%s,%" PRId64 ",%d\n",
                timing.frame, timing.movie_frame, timing.gaze_x, timing.gaze_y, timing.sample_us,
                timing.work_start_us, timing.work_end_us, timing.present_us, timing.interval_us, timing.missed,
                timing.movie_step, tracker_time, timing.realtime_us, timing.movie_late ? 1 : 0);
}

}  // namespace lumora
