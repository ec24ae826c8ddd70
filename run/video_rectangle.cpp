#include "run/video_rectangle.h"

#include <cmath>
#include <cstdint>

#include "parameters/parameters.h"

namespace lumora {
namespace {

void ClampToScreen(Parameters& p) {
    if (p.video_x1 < 0) p.video_x1 = 0;
    if (p.video_y1 < 0) p.video_y1 = 0;
    if (p.video_x2 > p.video_width) p.video_x2 = p.video_width;
    if (p.video_y2 > p.video_height) p.video_y2 = p.video_height;
}

// One side of the rectangle: the movie's size, centred, when the side is empty or inverted.
void CentreWhenEmpty(std::int32_t& first, std::int32_t& last, int screen_size, int movie_size) {
    if (std::int64_t{last} - first > 0) return;
    first = screen_size / 2 - movie_size / 2;
    last = first + movie_size;
}

}  // namespace

void FitVideoRectangle(Parameters& parameters, int movie_width, int movie_height) {
    ClampToScreen(parameters);
    CentreWhenEmpty(parameters.video_x1, parameters.video_x2, parameters.video_width, movie_width);
    CentreWhenEmpty(parameters.video_y1, parameters.video_y2, parameters.video_height, movie_height);
    ClampToScreen(parameters);
}

double ViewingDistance(int map_width, double screen_width_cm, int video_width, double degrees) {
    constexpr double kPi = 3.14159265358979;
    const double half_width_cm = 0.5 * (map_width * screen_width_cm / video_width);
    return half_width_cm / std::tan(0.5 * degrees * kPi / 180.0);
}

}  // namespace lumora
