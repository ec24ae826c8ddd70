/*
 * Works out a run's screen rectangle, depth, foveation settings, pace and overlay from the
 * parameters and the movie. The rectangle is clamped to the screen, an empty side is replaced by
 * the movie's size centred, and the result is clamped again.
 */
#include "setup/run_plan.h"

#include "parameters/parameters.h"
#include "playback/movie.h"
#include "setup/engine_settings.h"

namespace lumora {
namespace {

void ClampToScreen(VideoGeometry& video) {
    if (video.x1 < 0) video.x1 = 0;
    if (video.y1 < 0) video.y1 = 0;
    if (video.x2 > video.screen_width) video.x2 = video.screen_width;
    if (video.y2 > video.screen_height) video.y2 = video.screen_height;
}

// One side of the rectangle: the movie's size, centred, when the side is empty or inverted.
void CentreWhenEmpty(std::int32_t& first, std::int32_t& last, int screen_size, int movie_size) {
    // The difference is taken in 64 bits so that two extreme coordinates cannot overflow; a width
    // of 0 or less counts as empty.
    if (std::int64_t{last} - first > 0) return;
    // Example: a 640 wide screen and a 300 wide movie give 320 - 150 = 170 to 470.
    first = screen_size / 2 - movie_size / 2;
    last = first + movie_size;
}

}  // namespace

VideoGeometry FitVideoRectangle(const Parameters& parameters, int movie_width, int movie_height) {
    VideoGeometry video;
    video.screen_width = parameters.video_width;
    video.screen_height = parameters.video_height;
    video.x1 = parameters.video_x1;
    video.y1 = parameters.video_y1;
    video.x2 = parameters.video_x2;
    video.y2 = parameters.video_y2;
    ClampToScreen(video);
    CentreWhenEmpty(video.x1, video.x2, video.screen_width, movie_width);
    CentreWhenEmpty(video.y1, video.y2, video.screen_height, movie_height);
    // A centred movie can be larger than the screen: an 800 wide movie on a 640 wide screen gives
    // -80 to 720, which is clamped to 0 to 640.
    ClampToScreen(video);
    return video;
}

RunPlan PlanRun(const Parameters& parameters, const Movie& movie, double movie_rate, int threads) {
    RunPlan plan;
    plan.controller = parameters.video_controller;
    plan.video = FitVideoRectangle(parameters, movie.width(), movie.height());
    plan.bits_per_pixel = parameters.video_bpp <= 0 ? 32 : parameters.video_bpp;
    plan.foveation = FoveationSettingsOf(parameters, movie);
    plan.output_fps = parameters.output_fps;
    plan.movie_rate = movie_rate;
    plan.threads = threads;
    plan.overlay.shown = parameters.text != 0;
    plan.overlay.title = parameters.title;
    plan.overlay.x = parameters.text_x;
    plan.overlay.y = parameters.text_y;
    plan.overlay.foreground = parameters.text_foreground;
    plan.overlay.background = parameters.text_background;
    return plan;
}

}  // namespace lumora
