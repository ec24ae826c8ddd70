/*
 * Loads a whole gaze recording up front, checking each line, then maps output frame numbers to
 * times and walks forward through the samples as frames are asked for. Time must run before At: it
 * sets the rate and start and resets the cursor, which At only moves forward.
 */
#include "tools/foveate/gaze_samples.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/failure.h"
#include "platform/regular_file.h"

namespace lumora {
namespace {

// Gaze farther off the movie than this is no pixel position at all.
constexpr double kLargestCoordinate = 1e6;

// Texts longer than the buffer are cut by snprintf.
std::string Format(const char* format, double a, double b = 0.0) {
    char text[128];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

bool IsSeparator(char c) { return c == ',' || c == ' ' || c == '\t' || c == ';'; }

// Reads one number at `at`, moving past it and the separators after it.
bool ReadNumber(const char*& at, double& value) {
    char* end = nullptr;
    // strtod skips leading blanks itself; only the separators after the number need skipping here.
    value = std::strtod(at, &end);
    if (end == at) return false;
    at = end;
    while (IsSeparator(*at)) ++at;
    return true;
}

}  // namespace

GazeSamples::GazeSamples(const std::string& file_name) : file_name_(file_name) {
    RegularTextFile file(file_name);
    if (!file.is_open()) throw Failure("Could not open the gaze samples file \"" + file_name + "\" for reading");
    std::string text;
    // Counts every line, blank and comment ones too, so messages name the line as it stands in the
    // file.
    int line = 0;
    bool header_seen = false;
    while (file.ReadLine(text)) {
        ++line;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        const char* at = text.c_str();
        while (IsSeparator(*at)) ++at;
        if (*at == '\0' || *at == '#') continue;

        const std::string where = file_name + ":" + std::to_string(line) + ": ";
        double time_ms = 0.0;
        double x = 0.0;
        double y = 0.0;
        const char* start = at;
        if (!ReadNumber(at, time_ms) || !ReadNumber(at, x) || !ReadNumber(at, y)) {
            // One line of column names may stand before the first sample: one that starts with no number.
            char* end = nullptr;
            std::strtod(start, &end);
            // Only a line whose first field is not a number can be the header, and only once
            // before any sample: "time,x,y" passes, while "12, 5" is an error.
            if (samples_.empty() && !header_seen && end == start) {
                header_seen = true;
                continue;
            }
            throw Failure(where + "expected a time in milliseconds, x and y, found \"" + text + "\"");
        }
        // strtod accepts inf and nan, so they are refused here.
        if (!std::isfinite(time_ms) || !std::isfinite(x) || !std::isfinite(y)) {
            throw Failure(where + "the time, x and y must be finite numbers, found \"" + text + "\"");
        }
        if (std::fabs(x) > kLargestCoordinate || std::fabs(y) > kLargestCoordinate) {
            throw Failure(where + Format("the gaze %g, %g is no position in movie pixels", x, y));
        }
        // Equal times are allowed; only a step back is refused.
        if (!samples_.empty() && time_ms < samples_.back().time_ms) {
            throw Failure(where + Format("the time %g ms comes before the previous sample's %g ms: samples must be "
                                         "in time order",
                                         time_ms, samples_.back().time_ms));
        }
        // lround rounds halves away from zero: 10.5 becomes 11 and -10.5 becomes -11.
        samples_.push_back({time_ms, static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), line});
    }
    if (file.read_failed()) throw Failure("Could not read the gaze samples file \"" + file_name + "\"");
    if (samples_.empty()) throw Failure(file_name + ": no gaze sample in the file");
}

double GazeSamples::FrameTime(std::int64_t frame) const {
    // At 30000/1001 frames per second, frame 30 lands 30 × 1000 × 1001 / 30000 = 1001 ms after the
    // start.
    return start_ms_ + static_cast<double>(frame) * 1000.0 * rate_.denominator / rate_.numerator;
}

void GazeSamples::Time(Ratio rate, const double* start_ms, std::int64_t frames) {
    if (!rate.given()) throw Failure("The gaze samples need the movie's frame rate: give --rate");
    rate_ = rate;
    start_ms_ = start_ms != nullptr ? *start_ms : first_ms();
    next_ = 0;
    const Sample& first = samples_.front();
    // With the default start FrameTime(0) equals the first sample's time, so this only fires for
    // an earlier --gaze-start.
    if (FrameTime(0) < first.time_ms) {
        throw Failure(file_name_ + ":" + std::to_string(first.line) + ": " +
                      Format("the first sample is at %g ms, after the first frame at %g ms", first.time_ms,
                             FrameTime(0)));
    }
    const Sample& last = samples_.back();
    if (frames > 0 && FrameTime(frames - 1) > last.time_ms) {
        throw Failure(file_name_ + ":" + std::to_string(last.line) + ": " +
                      Format("the samples end at %g ms, before the movie's last frame at %g ms", last.time_ms,
                             FrameTime(frames - 1)) +
                      " (frame " + std::to_string(frames) + " of " + std::to_string(frames) + ")");
    }
}

void GazeSamples::At(std::int64_t frame, int& x, int& y) {
    const double time = FrameTime(frame);
    while (next_ + 1 < samples_.size() && samples_[next_ + 1].time_ms <= time) ++next_;
    x = samples_[next_].x;
    y = samples_[next_].y;
}

}  // namespace lumora
