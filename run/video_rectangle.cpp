#include "run/video_rectangle.h"

#include <cmath>
#include <cstdint>

#include <cstdio>
#include <string>

#include "base/log_file.h"
#include "parameters/parameters.h"

namespace lumora {
namespace {

constexpr double kPi = 3.14159265358979;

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
    const double half_width_cm = 0.5 * (map_width * screen_width_cm / video_width);
    return half_width_cm / std::tan(0.5 * degrees * kPi / 180.0);
}

double ScreenPixelsPerDegree(double distance_cm, double screen_width_cm, int video_width) {
    if (!(distance_cm > 0) || !std::isfinite(distance_cm) || !(screen_width_cm > 0) || video_width <= 0) return 0;
    // Half a degree either side of the line of sight.
    const double span_cm = 2.0 * distance_cm * std::tan(0.5 * kPi / 180.0);
    return span_cm * video_width / screen_width_cm;
}

void ReportPixelsPerDegree(LogFile& log, double distance_cm, double screen_width_cm, int video_width,
                           int movie_width, int movie_height, int rectangle_width, int rectangle_height) {
    const double screen = ScreenPixelsPerDegree(distance_cm, screen_width_cm, video_width);
    if (screen <= 0 || movie_width <= 0 || movie_height <= 0 || rectangle_width <= 0 || rectangle_height <= 0) return;
    // A movie pixel covers rectangle / movie screen pixels in each direction.
    char across[32];
    char down[32];
    std::snprintf(across, sizeof across, "%.2f", screen * movie_width / rectangle_width);
    std::snprintf(down, sizeof down, "%.2f", screen * movie_height / rectangle_height);
    const std::string movie = std::string(across) == down ? std::string(across) + " movie pixels"
                                                          : std::string(across) + " movie pixels across and " + down +
                                                                " down";
    log.Print("At this distance one degree at the centre of the view spans %.2f screen pixels and %s as shown.\n",
              screen, movie.c_str());
}

}  // namespace lumora
