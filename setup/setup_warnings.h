#pragma once

#include <cstdint>

namespace lumora {

class LogFile;

// Set-ups that run but do not show what the experimenter probably meant. Each prints one
// "Warning: " line; none stops the run.

// The map's centre follows the gaze, so a map less than twice the movie's size in a direction
// leaves part of the movie outside it for some gaze positions: names those positions.
void WarnIfMapCannotFollowGaze(LogFile& log, int map_width, int map_height, int movie_width, int movie_height);

// The blit stretches the movie into the video rectangle; a different aspect ratio distorts
// every shape on screen, and with it every angle the map was drawn for.
void WarnIfStretched(LogFile& log, int movie_width, int movie_height, int rectangle_width, int rectangle_height);

// A movie scaled onto the screen at the same aspect (any other size of the video rectangle than the
// movie's own) scales the map with it: every degree the map was made for spans more or fewer
// screen pixels. A rectangle of another aspect gets the stretch warning alone, which names the
// same fault. The advice is a screen mode of the movie's size when the movie is larger than the
// screen, otherwise a video rectangle of the movie's size.
void WarnIfScaled(LogFile& log, int movie_width, int movie_height, int rectangle_width, int rectangle_height,
                  int screen_width, int screen_height);

// A movie that gives its own frame rate (`own_rate`, 0 when it gives none) played at a rate more than
// 2 % away from it (`played_rate`, 0 when not measured): it ran faster or slower than it was made.
void WarnIfPlayedAtAnotherRate(LogFile& log, double own_rate, double played_rate);

// Counts frames whose gaze fell outside the movie, for one line at the end of the run.
class OffMovieGazeCount {
public:
    OffMovieGazeCount(int movie_width, int movie_height) : width_(movie_width), height_(movie_height) {}

    void Count(int x, int y) {
        ++frames_;
        if (x < 0 || y < 0 || x >= width_ || y >= height_) ++off_movie_;
    }
    void Report(LogFile& log) const;

private:
    int width_;
    int height_;
    std::int64_t frames_ = 0;
    std::int64_t off_movie_ = 0;
};

}  // namespace lumora
