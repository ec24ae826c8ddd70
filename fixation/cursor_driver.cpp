/*
 * Reads the pointer's desktop position each frame, makes it relative to the display's origin, and
 * maps it from the video rectangle into the movie size given at construction.
 */
#include "fixation/cursor_driver.h"

#include "base/failure.h"

namespace lumora {
namespace {

// A desktop position relative to the display's origin, wrapping as 32-bit arithmetic does.
std::int32_t FromDesktop(int desktop, std::int32_t origin) {
    // Done in unsigned arithmetic so that the difference wraps instead of overflowing: desktop 100
    // with origin -1920 gives 2020.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(desktop) - static_cast<std::uint32_t>(origin));
}

}  // namespace

CursorFixationDriver::CursorFixationDriver(const FixationDriverContext& context)
    : cursor_(context.cursor),
      movie_width_(context.settings.movie_width),
      movie_height_(context.settings.movie_height) {}

void CursorFixationDriver::Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y,
                                 std::int32_t& x, std::int32_t& y) {
    int desktop_x = 0;
    int desktop_y = 0;
    if (!cursor_.GetCursorPosition(desktop_x, desktop_y)) {
        throw Failure("Could not get the cursor position");
    }
    // Stamped right after the position is read, before the mapping.
    StampSampleNow();
    MapToMovie(video, movie_width_, movie_height_, FromDesktop(desktop_x, origin_x),
               FromDesktop(desktop_y, origin_y), x, y);
}

}  // namespace lumora
