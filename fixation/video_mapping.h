#pragma once

#include <cstdint>

namespace lumora {

// The screen and the rectangle of it that the movie is stretched into (right and bottom
// exclusive), in pixels relative to the display's top-left corner.
struct VideoGeometry {
    std::int32_t screen_width = 0;
    std::int32_t screen_height = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t x2 = 0;
    std::int32_t y2 = 0;
};

// A screen position to movie pixels, in 32-bit signed arithmetic (difference, product, division
// truncating toward zero); an overflowing product wraps as 32-bit hardware does. A rectangle
// without width or height throws "The video rectangle is empty: the fixation can't be mapped to
// the movie" instead of dividing by zero.
void MapToMovie(const VideoGeometry& video, std::int32_t movie_width, std::int32_t movie_height,
                std::int32_t screen_x, std::int32_t screen_y, std::int32_t& movie_x,
                std::int32_t& movie_y);

// a * b in 32-bit two's complement, wrapping instead of overflowing.
std::int32_t WrappingProduct(std::int32_t a, std::int32_t b);

}  // namespace lumora
