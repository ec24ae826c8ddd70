#include "fixation/plugin_driver.h"

#include <cmath>
#include <limits>

#include "base/failure.h"

namespace lumora {
namespace {

const std::string& RequireName(const std::string& library_name) {
    if (library_name.empty()) throw Failure("A valid fixation source dll filename was not specified");
    return library_name;
}

// video_width x fraction in single precision, truncated toward zero. A plug-in's fraction far
// outside 0 to 1 saturates at the 32-bit range instead of overflowing the conversion.
std::int32_t ScaleFraction(std::int32_t extent, float fraction) {
    const float product = static_cast<float>(extent) * fraction;
    constexpr float kLimit = 2147483648.0f;  // 2^31
    if (product >= kLimit) return std::numeric_limits<std::int32_t>::max();
    if (product < -kLimit) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(product);
}

// A display-relative position plus the display's origin, kept inside the range a pointer position
// can take.
int ToDesktop(std::int32_t screen, std::int32_t origin) {
    const std::int64_t desktop = std::int64_t{screen} + origin;
    if (desktop > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (desktop < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(desktop);
}

}  // namespace

PluginFixationDriver::PluginFixationDriver(const FixationDriverContext& context)
    : plugin_(RequireName(context.settings.library_name)),
      cursor_(context.cursor),
      movie_width_(context.settings.movie_width),
      movie_height_(context.settings.movie_height) {}

void PluginFixationDriver::Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y,
                                 std::int32_t& x, std::int32_t& y) {
    float fraction_x = 0.0f;
    float fraction_y = 0.0f;
    if (!plugin_.GetFixation(fraction_x, fraction_y)) return;  // no new sample
    const std::int64_t arrived = MonotonicMicroseconds();
    if (std::isnan(fraction_x) || std::isnan(fraction_y)) return;  // not a position: no sample
    const std::int32_t screen_x = ScaleFraction(video.screen_width, fraction_x);
    const std::int32_t screen_y = ScaleFraction(video.screen_height, fraction_y);
    // The pointer follows the gaze on the display the movie is shown on.
    if (!cursor_.SetCursorPosition(ToDesktop(screen_x, origin_x), ToDesktop(screen_y, origin_y))) {
        throw Failure("Could not set the cursor position");
    }
    MapToMovie(video, movie_width_, movie_height_, screen_x, screen_y, x, y);
    StampSample(arrived);
}

}  // namespace lumora
