#pragma once

#include "fixation/fixation_driver.h"

namespace lumora {

// The gaze is the mouse pointer, taken from the desktop and mapped from the video rectangle into
// the movie.
class CursorFixationDriver final : public FixationDriver {
public:
    explicit CursorFixationDriver(const FixationDriverContext& context);

    // Throws "Could not get the cursor position".
    void Query(const VideoGeometry& video, std::int32_t origin_x, std::int32_t origin_y, std::int32_t& x,
               std::int32_t& y) override;

private:
    CursorAccess& cursor_;
    std::int32_t movie_width_;
    std::int32_t movie_height_;
};

}  // namespace lumora
