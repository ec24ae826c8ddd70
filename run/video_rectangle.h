#pragma once

namespace lumora {

struct Parameters;

// Completes and clamps the screen rectangle the movie is stretched into (video_x1, video_y1,
// video_x2, video_y2, right and bottom exclusive) and writes it back: an empty or inverted side is
// replaced by the movie's own size centred on the screen, and the result is kept within the screen.
void FitVideoRectangle(Parameters& parameters, int movie_width, int movie_height);

// The distance in cm at which a map `map_width` screen pixels wide spans `degrees` of visual angle
// on a screen `screen_width_cm` wide showing `video_width` pixels.
double ViewingDistance(int map_width, double screen_width_cm, int video_width, double degrees);

}  // namespace lumora
