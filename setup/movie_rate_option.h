#pragma once

#include "options/option_set.h"

namespace lumora {

// The movie's pace on the screen as --movie-rate gives it. Unset, the movie steps once per shown
// frame; set, the movie moves on with the clock at its rate while the screen keeps its own pace.
struct MovieRate {
    bool own = false;              // "auto": the decoded movie's own rate
    double frames_per_second = 0;  // a rate given as a number; 0 when none was given
    bool given() const { return own || frames_per_second > 0; }
};

// Declares lumora's --movie-rate: a positive number of frames per second, or "auto", into `rate`.
void DeclareMovieRateOption(OptionSet& options, MovieRate* rate);

// The movie frames per second a run plays at: 0 when no rate was given; the movie's own rate
// (`movie_rate`, 0 when it has none) for "auto". Throws lumora::Failure for "auto" with a movie
// that gives no rate of its own, such as a LUV file.
double MovieFramesPerSecond(const MovieRate& rate, double movie_rate);

}  // namespace lumora
