/*
 * Converts between screen geometry and visual angle. The functions give the viewing distance at
 * which the resolution map spans its degrees, the screen pixels per degree at that distance, and a
 * log line with both screen and movie pixels per degree.
 */
#include "run/video_rectangle.h"

#include <cmath>

#include <cstdio>
#include <string>

#include "base/log_file.h"

namespace lumora {
namespace {

constexpr double kPi = 3.14159265358979;

}  // namespace

double ViewingDistance(int map_width, double screen_width_cm, int video_width, double degrees) {
    // The map's width in cm is its share of the screen. A 1000 px map on a 50 cm screen showing
    // 1000 px is 50 cm wide, half of it 25 cm.
    const double half_width_cm = 0.5 * (map_width * screen_width_cm / video_width);
    // The half-width subtends half the angle. For 90 degrees, tan 45° is 1, so the distance is 25
    // cm.
    return half_width_cm / std::tan(0.5 * degrees * kPi / 180.0);
}

double ScreenPixelsPerDegree(double distance_cm, double screen_width_cm, int video_width) {
    // Written as !(x > 0) so that NaN is rejected too.
    if (!(distance_cm > 0) || !std::isfinite(distance_cm) || !(screen_width_cm > 0) || video_width <= 0) return 0;
    // Half a degree either side of the line of sight.
    const double span_cm = 2.0 * distance_cm * std::tan(0.5 * kPi / 180.0);
    // At 57.3 cm the span is about 1.0 cm; 1000 px over 50 cm gives about 20 pixels per degree.
    return span_cm * video_width / screen_width_cm;
}

void ReportPixelsPerDegree(LogFile& log, double distance_cm, double screen_width_cm, int video_width,
                           int movie_width, int movie_height, int rectangle_width, int rectangle_height) {
    const double screen = ScreenPixelsPerDegree(distance_cm, screen_width_cm, video_width);
    if (screen <= 0 || movie_width <= 0 || movie_height <= 0 || rectangle_width <= 0 || rectangle_height <= 0) return;
    // A movie pixel covers rectangle / movie screen pixels in each direction.
    char across[32];
    char down[32];
    // With 20 screen pixels per degree, a 640 px movie shown 1280 px wide gives 10.00 movie pixels
    // per degree.
    std::snprintf(across, sizeof across, "%.2f", screen * movie_width / rectangle_width);
    std::snprintf(down, sizeof down, "%.2f", screen * movie_height / rectangle_height);
    // Comparing the printed texts prints one number when both directions agree to two decimals.
    const std::string movie = std::string(across) == down ? std::string(across) + " movie pixels"
                                                          : std::string(across) + " movie pixels across and " + down +
                                                                " down";
    log.Print("At this distance one degree at the centre of the view spans %.2f screen pixels and %s as shown.\n",
              screen, movie.c_str());
}

}  // namespace lumora
