/*
 * Reads a LUV movie's frames from disk at whatever frame is asked for. The constructor opens the
 * stream and the destructor closes it. Read fetches a frame and, when at least 200 ms have passed
 * on the monotonic clock, checks the file again. A failed read or check throws StreamReadFailure
 * with the reader's detail.
 */
#include "playback/luv_stream_source.h"

#include "platform/monotonic_clock.h"

namespace lumora {
namespace {

// How often the reader makes sure the file is still the movie it opened.
constexpr std::int64_t kCheckIntervalUs = 200000;

}  // namespace

LuvStreamSource::LuvStreamSource(const std::string& file_name) : file_name_(file_name) {
    if (!OpenLuvStream(&file_, file_name_.c_str())) throw Failure(file_.error);
    // Starting the clock at open puts the first file check at least 200 ms after opening, not on
    // the first Read.
    last_check_us_ = MonotonicMicroseconds();
}

LuvStreamSource::~LuvStreamSource() { CloseLuvStream(&file_); }

void LuvStreamSource::Read(int32_t frame, uint8_t* bytes, const uint8_t* /*previous*/) {
    if (!ReadLuvStreamFrame(&file_, frame, bytes)) ThrowFailure();
    const std::int64_t now = MonotonicMicroseconds();
    if (now - last_check_us_ >= kCheckIntervalUs) {
        last_check_us_ = now;
        if (!CheckLuvStreamFile(&file_, file_name_.c_str())) ThrowFailure();
    }
}

void LuvStreamSource::ThrowFailure() const {
    throw StreamReadFailure(file_name_ + ": " + file_.detail, file_.error);
}

}  // namespace lumora
