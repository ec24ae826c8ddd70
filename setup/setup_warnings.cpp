/*
 * Prints one warning line for each set-up that runs but distorts what is shown: a map too small to
 * follow the gaze, a stretched or scaled movie, a movie played away from its own rate, and gaze
 * outside the movie. Each check returns early when its case does not hold, and otherwise prints
 * through the log; the helpers work out the covered gaze range, the aspect test and the printed
 * scale.
 */
#include "setup/setup_warnings.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/log_file.h"

namespace lumora {
namespace {

// The gaze positions along one direction for which the map, its middle pixel at map / 2 laid on
// the gaze, covers the whole movie: from movie - (map - map / 2) to map / 2.
std::string FollowedRange(const char* axis, int map_size, int movie_size) {
    // Example: a 100 wide map over a 60 wide movie gives first = max(0, 60 - 50) = 10 and last =
    // min(59, 50) = 50, so gaze x from 10 to 50 is covered.
    const int first = std::max(0, movie_size - (map_size - map_size / 2));
    const int last = std::min(movie_size - 1, map_size / 2);
    // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) about chains of + here.
    std::string text = first > last ? "no gaze " : "gaze ";
    text += axis;
    if (first > last) return text;
    text += ' ';
    text += std::to_string(first);
    text += " to ";
    text += std::to_string(last);
    return text;
}

// Whether the movie is shown at another aspect than its own; false for an empty movie or rectangle.
bool Stretched(int movie_width, int movie_height, int rectangle_width, int rectangle_height) {
    if (movie_width <= 0 || movie_height <= 0 || rectangle_width <= 0 || rectangle_height <= 0) return false;
    const double movie_aspect = static_cast<double>(movie_width) / movie_height;
    const double shown_aspect = static_cast<double>(rectangle_width) / rectangle_height;
    // Rounding the rectangle to whole pixels changes the ratio by a fraction of a per cent.
    return std::abs(shown_aspect / movie_aspect - 1.0) >= 0.01;
}

// A scale as printed: one factor, or the two when they differ in the printed digits.
std::string ScaleText(double across, double down) {
    char across_text[32];
    char down_text[32];
    std::snprintf(across_text, sizeof across_text, "%.3f", across);
    std::snprintf(down_text, sizeof down_text, "%.3f", down);
    // Equal factors print once, as "1.600"; 1.600 and 1.592 print as "1.600 across and 1.592
    // down".
    if (std::string(across_text) == down_text) return across_text;
    std::string text = across_text;
    text += " across and ";
    text += down_text;
    text += " down";
    return text;
}

}  // namespace

void WarnIfMapCannotFollowGaze(LogFile& log, int map_width, int map_height, int movie_width, int movie_height) {
    // The doubling is done in 64 bits so that twice a large movie size cannot overflow int.
    const bool narrow = int64_t{map_width} < 2 * int64_t{movie_width};
    const bool low = int64_t{map_height} < 2 * int64_t{movie_height};
    if (!narrow && !low) return;
    std::string ranges;
    if (narrow) ranges = FollowedRange("x", map_width, movie_width);
    if (narrow && low) ranges += " and ";
    if (low) ranges += FollowedRange("y", map_height, movie_height);
    log.Print("Warning: the %d x %d resolution map is smaller than twice the %d x %d movie; it covers the whole "
              "movie only for %s (movie pixels). At other gaze positions part of the movie lies beyond the map.\n",
              map_width, map_height, movie_width, movie_height, ranges.c_str());
}

void WarnIfStretched(LogFile& log, int movie_width, int movie_height, int rectangle_width, int rectangle_height) {
    if (!Stretched(movie_width, movie_height, rectangle_width, rectangle_height)) return;
    const double movie_aspect = static_cast<double>(movie_width) / movie_height;
    const double shown_aspect = static_cast<double>(rectangle_width) / rectangle_height;
    log.Print("Warning: the %d x %d movie (aspect %.3f) is stretched into a %d x %d video rectangle (aspect %.3f); "
              "shapes and angles on screen are distorted.\n",
              movie_width, movie_height, movie_aspect, rectangle_width, rectangle_height, shown_aspect);
}

void WarnIfScaled(LogFile& log, int movie_width, int movie_height, int rectangle_width, int rectangle_height,
                  int screen_width, int screen_height) {
    if (movie_width <= 0 || movie_height <= 0 || rectangle_width <= 0 || rectangle_height <= 0) return;
    if (rectangle_width == movie_width && rectangle_height == movie_height) return;
    // A rectangle of another aspect is left to the stretch warning, so that this case gets one
    // line and not two.
    if (Stretched(movie_width, movie_height, rectangle_width, rectangle_height)) return;
    const double across = static_cast<double>(rectangle_width) / movie_width;
    const double down = static_cast<double>(rectangle_height) / movie_height;
    // The product of the two factors picks the word: a 640 x 480 movie shown at 1280 x 960 gives 2
    // x 2 = 4, so the map's degrees grow.
    const bool shrunk = across * down < 1.0;
    char remedy[96];
    // A rectangle of the movie's size cannot fit on a screen smaller than the movie, so in that
    // case the advice is a screen mode of the movie's size.
    if (movie_width > screen_width || movie_height > screen_height) {
        std::snprintf(remedy, sizeof remedy, "choose a %d x %d mode", movie_width, movie_height);
    } else {
        std::snprintf(remedy, sizeof remedy, "make the video rectangle %d x %d", movie_width, movie_height);
    }
    log.Print("Warning: the %d x %d movie is shown at %s of its size: the map's degrees %s with it; make the map "
              "for the screen or %s.\n",
              movie_width, movie_height, ScaleText(across, down).c_str(), shrunk ? "shrink" : "grow", remedy);
}

void WarnIfPlayedAtAnotherRate(LogFile& log, double own_rate, double played_rate) {
    if (!(own_rate > 0) || !(played_rate > 0)) return;
    // Rates within 2 % pass: 29.97 against an own rate of 30 is 0.1 % off; 25 against 30 is 16.7 %
    // off and warns.
    if (std::abs(played_rate / own_rate - 1.0) <= 0.02) return;
    log.Print("Warning: the movie's own rate is %.3f frames per second, but it played at %.3f; --movie-rate auto "
              "plays it at its own rate while the screen keeps its pace.\n",
              own_rate, played_rate);
}

void OffMovieGazeCount::Report(LogFile& log) const {
    // Nothing is printed when every counted gaze fell on the movie, which includes when no frame
    // was counted.
    if (off_movie_ == 0) return;
    log.Print("Warning: the gaze was outside the %d x %d movie in %" PRId64 " of %" PRId64 " frames.\n", width_,
              height_, off_movie_, frames_);
}

}  // namespace lumora
