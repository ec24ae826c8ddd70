#include "setup/movie_rate_option.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/failure.h"

namespace lumora {

std::string ReadMovieRateOption(const char* value, MovieRate& rate) {
    const std::string wanted = "The option --movie-rate needs a number of frames per second above 0, or auto";
    if (value == nullptr || value[0] == '\0') return wanted;
    if (std::strcmp(value, "auto") == 0) {
        rate = MovieRate{true, 0};
        return {};
    }
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(value, &end);
    // Whitespace first is strtod's allowance, not the option's.
    if (end == value || *end != '\0' || errno != 0 || !std::isfinite(number) || !(number > 0) ||
        std::isspace(static_cast<unsigned char>(value[0]))) {
        return wanted + ", not \"" + value + "\"";
    }
    rate = MovieRate{false, number};
    return {};
}

double MovieFramesPerSecond(const MovieRate& rate, double movie_rate) {
    if (!rate.own) return rate.frames_per_second;
    if (!(movie_rate > 0)) {
        throw Failure("--movie-rate auto takes the movie's own frame rate, and this movie gives none (a LUV file "
                      "has none): give the rate as a number, such as --movie-rate 30");
    }
    return movie_rate;
}

}  // namespace lumora
