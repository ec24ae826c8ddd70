#pragma once

#include "fixation/asl5000_port.h"
#include "fixation/fixation_driver.h"
#include "fixation/video_mapping.h"

namespace lumora {

// Where a reading puts the gaze: the tracker's 260 x 240 grid scaled to the screen, then mapped from
// the video rectangle into a movie of movie_width x movie_height. False, x and y untouched, for a
// reading without a pupil. Throws MapToMovie's message for an empty video rectangle.
bool GazeOfAsl5000Reading(const Asl5000Reading& reading, const VideoGeometry& video, std::int32_t movie_width,
                          std::int32_t movie_height, std::int32_t& x, std::int32_t& y);

// The gaze comes from an ASL5000 eye tracker on a serial port: its 260 x 240 grid is scaled to the
// screen, then mapped from the video rectangle into the movie.
class SerialFixationDriver final : public FixationDriver {
public:
    // Throws "Could not find an ASL5000 eyetracker on the specified COM port", closing the port.
    explicit SerialFixationDriver(const FixationDriverContext& context);
    ~SerialFixationDriver() override;

    // One exchange with the tracker; a reply without a pupil keeps the gaze where it was. Throws
    // the link's messages.
    void Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y, std::int32_t& x,
               std::int32_t& y) override;

private:
    Asl5000Port port_;
    std::int32_t movie_width_;
    std::int32_t movie_height_;
};

}  // namespace lumora
