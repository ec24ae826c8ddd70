/*
 * Maps a screen position into movie pixels through the rectangle the movie fills. Differences and
 * products are computed as unsigned 32-bit values, so that overflow wraps rather than being
 * undefined, and the result then goes through signed division.
 */
#include "fixation/video_mapping.h"

#include "base/failure.h"

namespace lumora {
namespace {

std::int32_t WrappingDifference(std::int32_t a, std::int32_t b) {
    // Unsigned subtraction wraps modulo 2^32, and the conversion back to signed gives the
    // two's-complement result.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

std::int32_t WrappingProduct(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

void MapToMovie(const VideoGeometry& video, std::int32_t movie_width, std::int32_t movie_height,
                std::int32_t screen_x, std::int32_t screen_y, std::int32_t& movie_x,
                std::int32_t& movie_y) {
    const std::int32_t width = WrappingDifference(video.x2, video.x1);
    const std::int32_t height = WrappingDifference(video.y2, video.y1);
    // A rectangle with x2 < x1 has a negative width and is refused the same way.
    if (width <= 0 || height <= 0) {
        throw Failure("The video rectangle is empty: the fixation can't be mapped to the movie");
    }
    // Example: x1 = 100, x2 = 1100 and movie width 640; screen x 600 gives 500 × 640 / 1000 = 320.
    movie_x = WrappingProduct(WrappingDifference(screen_x, video.x1), movie_width) / width;
    movie_y = WrappingProduct(WrappingDifference(screen_y, video.y1), movie_height) / height;
}

}  // namespace lumora
