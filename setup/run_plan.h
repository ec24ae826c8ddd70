#pragma once

#include <cstdint>
#include <string>

#include "engine/frame_foveation.h"
#include "fixation/video_mapping.h"

namespace lumora {

class Movie;
struct Parameters;

// The text overlay as the run starts it. Whether it is shown changes during the run (the T key):
// that is the frame loop's own state, which starts from `shown`.
struct OverlayPlan {
    bool shown = true;
    std::string title;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
};

// What a run does, worked out once from its parameters and its movie before the screen changes:
// where on which screen the movie is shown and at which depth, the engine's settings and the pace.
// The parameters themselves stay as they were read.
struct RunPlan {
    std::int32_t controller = 0;
    // The screen's size and the rectangle the movie is stretched into, completed and clamped (see
    // FitVideoRectangle).
    VideoGeometry video;
    // The depth asked of the screen: `video_bpp`, or 32 when it gives none. The screen may fall back
    // to another, which its mode then says.
    int bits_per_pixel = 32;
    FoveationSettings foveation;
    // Shown frames per second at most (`output_fps`).
    double output_fps = 0;
    // Movie frames per second, the screen keeping its own pace; 0: one movie frame per shown frame.
    double movie_rate = 0;
    // Threads that share each frame's foveation and conversion.
    int threads = 1;
    OverlayPlan overlay;

    std::int32_t rectangle_width() const { return video.x2 - video.x1; }
    std::int32_t rectangle_height() const { return video.y2 - video.y1; }
};

RunPlan PlanRun(const Parameters& parameters, const Movie& movie, double movie_rate, int threads);

// Completes and clamps the screen rectangle the movie is stretched into (x1, y1, x2, y2, right and
// bottom exclusive): a negative corner becomes 0 and one beyond the screen the screen's edge; an
// empty or inverted side is then replaced by the movie's own size centred on the screen, and the
// result is clamped again.
VideoGeometry FitVideoRectangle(const Parameters& parameters, int movie_width, int movie_height);

}  // namespace lumora
