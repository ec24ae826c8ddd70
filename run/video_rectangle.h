#pragma once

namespace lumora {

class LogFile;

// The distance in cm at which a map `map_width` screen pixels wide spans `degrees` of visual angle
// on a screen `screen_width_cm` wide showing `video_width` pixels.
double ViewingDistance(int map_width, double screen_width_cm, int video_width, double degrees);

// Screen pixels spanned by one degree of visual angle at the centre of the view, seen from
// `distance_cm` on a screen `screen_width_cm` wide showing `video_width` pixels; 0 when the geometry
// gives none (a width or distance that is not positive).
double ScreenPixelsPerDegree(double distance_cm, double screen_width_cm, int video_width);

// One line with the screen's pixels per degree at `distance_cm` and the movie's as it is shown in
// the video rectangle, which the map's pixels follow; nothing when the geometry gives none.
void ReportPixelsPerDegree(LogFile& log, double distance_cm, double screen_width_cm, int video_width,
                           int movie_width, int movie_height, int rectangle_width, int rectangle_height);

}  // namespace lumora
