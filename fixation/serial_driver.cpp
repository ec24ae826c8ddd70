/*
 * Turns ASL5000 serial readings into movie coordinates. The driver opens the port at construction.
 * Each Query asks the tracker once and maps the reply through GazeOfAsl5000Reading, stamping the
 * sample only when a pupil was seen.
 */
#include "fixation/serial_driver.h"

#include "base/failure.h"

namespace lumora {

bool GazeOfAsl5000Reading(const Asl5000Reading& reading, const VideoGeometry& video, std::int32_t movie_width,
                          std::int32_t movie_height, std::int32_t& x, std::int32_t& y) {
    if (reading.pupil == 0) return false;
    // Scales the 260-wide grid to the screen: on a 1920-pixel screen, horizontal 130 gives 1920 ×
    // 130 / 260 = 960, with integer division truncating.
    const std::int32_t screen_x = WrappingProduct(video.screen_width, reading.horizontal) / 260;
    const std::int32_t screen_y = WrappingProduct(video.screen_height, reading.vertical) / 240;
    MapToMovie(video, movie_width, movie_height, screen_x, screen_y, x, y);
    return true;
}

SerialFixationDriver::SerialFixationDriver(const FixationDriverContext& context)
    : movie_width_(context.settings.movie_width), movie_height_(context.settings.movie_height) {
    if (!port_.Open(context.settings.serial_port)) {
        // The port may be open though no tracker answered; it goes before the failure leaves.
        port_.Close();
        throw Failure("Could not find an ASL5000 eyetracker on the specified COM port");
    }
}

SerialFixationDriver::~SerialFixationDriver() { port_.Close(); }

void SerialFixationDriver::Query(const VideoGeometry& video, std::int32_t, std::int32_t, std::int32_t& x,
                                 std::int32_t& y) {
    const Asl5000Reading reading = port_.Query();
    // The time is taken right after the reply, before any mapping, so it marks the end of the
    // exchange.
    const std::int64_t replied = MonotonicMicroseconds();
    // No eye seen: the gaze stays where it was.
    if (GazeOfAsl5000Reading(reading, video, movie_width_, movie_height_, x, y)) StampSample(replied);
}

}  // namespace lumora
