/*
 * Parses --movie-rate into a MovieRate, then turns that into the rate a run plays at, resolving
 * auto against the movie's own rate once the movie is known.
 */
#include "setup/movie_rate_option.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cctype>

#include "base/failure.h"

namespace lumora {

void DeclareMovieRateOption(OptionSet& options, MovieRate* rate) {
    options.Value(
        "--movie-rate", "HZ|auto",
        [rate](const std::string& text) {
            if (text == "auto") {
                *rate = MovieRate{true, 0};
                return true;
            }
            // errno is cleared first so that a range error is seen from this parse alone; the end
            // pointer has to reach the string's end, so "30fps" is refused.
            char* end = nullptr;
            errno = 0;
            const double number = std::strtod(text.c_str(), &end);
            // Whitespace first is strtod's allowance, not the option's.
            if (end == text.c_str() || *end != '\0' || errno != 0 || !std::isfinite(number) || !(number > 0) ||
                std::isspace(static_cast<unsigned char>(text[0]))) {
                return false;
            }
            *rate = MovieRate{false, number};
            return true;
        },
        "a number of frames per second above 0, or auto",
        "move the movie on at HZ frames per second (auto: a decoded movie's own rate) while\n"
        "the screen keeps its own pace, each shown frame foveated with the newest gaze");
}

double MovieFramesPerSecond(const MovieRate& rate, double movie_rate) {
    if (!rate.own) return rate.frames_per_second;
    // The negated test also catches NaN; a movie rate of 0 or less means the movie gave none.
    if (!(movie_rate > 0)) {
        throw Failure("--movie-rate auto takes the movie's own frame rate, and this movie gives none (a LUV file "
                      "has none): give the rate as a number, such as --movie-rate 30");
    }
    return movie_rate;
}

}  // namespace lumora
