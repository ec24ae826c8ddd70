#include "media/frame_orientation.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace lumora {
namespace {

// A reflection turns an odd number of times: the matrix's determinant is negative.
bool Reflects(const int32_t matrix[9]) {
    return static_cast<double>(matrix[0]) * matrix[4] - static_cast<double>(matrix[1]) * matrix[3] < 0;
}

int32_t Negated(int32_t value) { return value == INT32_MIN ? INT32_MAX : -value; }

// Where a stored sample lands: the turned picture's column is a*p + c*q + column_origin and its row
// b*p + d*q + row_origin, for the sample in column p and row q of the stored one. Picture rows run
// downwards, as in the display matrix's own frame.
struct Placement {
    int a = 1;
    int b = 0;
    int c = 0;
    int d = 1;
};

Placement PlacementOf(FrameOrientation orientation) {
    Placement placement;
    switch (orientation.clockwise) {
        case 90: placement = {0, 1, -1, 0}; break;
        case 180: placement = {-1, 0, 0, -1}; break;
        case 270: placement = {0, -1, 1, 0}; break;
        default: break;
    }
    if (orientation.mirrored) {
        placement.a = -placement.a;
        placement.c = -placement.c;
    }
    return placement;
}

// A quarter turn goes in blocks of this many rows and columns, which keep the rows read in the cache
// while the block's columns are written as rows (about 2 to 3 ms for a 1920 x 1080 frame's three
// planes at -O3 on the 2-core build machine, under load).
constexpr int kBlock = 32;

}  // namespace

FrameOrientation OrientationOfMatrix(const int32_t matrix[9]) {
    FrameOrientation orientation;
    orientation.mirrored = Reflects(matrix);
    // What is left of the matrix once the mirroring is undone is a turn.
    int32_t turn[9];
    std::memcpy(turn, matrix, sizeof turn);
    if (orientation.mirrored) {
        turn[0] = Negated(turn[0]);
        turn[3] = Negated(turn[3]);
    }
    // FFmpeg gives the angle counter-clockwise.
    const double clockwise = -av_display_rotation_get(turn);
    if (!std::isfinite(clockwise)) return {};
    const long quarters = std::lround(clockwise / 90.0);
    if (std::fabs(clockwise - 90.0 * static_cast<double>(quarters)) > 1.0) return {};
    orientation.clockwise = static_cast<int>(((quarters % 4) + 4) % 4) * 90;
    return orientation;
}

FrameOrientation OrientationOfStream(const AVStream& stream) {
    std::size_t size = 0;
    const uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    int32_t matrix[9];
    if (data == nullptr || size < sizeof matrix) return {};
    std::memcpy(matrix, data, sizeof matrix);
    return OrientationOfMatrix(matrix);
}

std::string DescribeOrientation(FrameOrientation orientation) {
    if (orientation.mirrored && orientation.clockwise == 180) return "flipped upside down";
    std::string text;
    if (orientation.clockwise != 0) text = "rotated " + std::to_string(orientation.clockwise) + " degrees clockwise";
    if (orientation.mirrored) text += text.empty() ? "mirrored left to right" : " and mirrored left to right";
    return text;
}

void TurnPlane(const uint8_t* from, int width, int height, uint8_t* to, FrameOrientation orientation) {
    // The chroma planes of a movie one pixel wide or high have no samples, and may be null.
    if (width <= 0 || height <= 0) return;
    const Placement placement = PlacementOf(orientation);
    const std::ptrdiff_t turned_width = orientation.quarter_turn() ? height : width;
    // The offset in `to` of the sample at column p and row q of `from` is
    // origin + p * column_step + q * row_step.
    const std::ptrdiff_t column_step = placement.a + placement.b * turned_width;
    const std::ptrdiff_t row_step = placement.c + placement.d * turned_width;
    const std::ptrdiff_t turned_column = (placement.a < 0 ? width - 1 : 0) + (placement.c < 0 ? height - 1 : 0);
    const std::ptrdiff_t turned_row = (placement.b < 0 ? width - 1 : 0) + (placement.d < 0 ? height - 1 : 0);
    uint8_t* const origin = to + turned_row * turned_width + turned_column;
    if (!orientation.quarter_turn()) {
        // Rows stay rows, kept or reversed.
        for (int q = 0; q < height; ++q) {
            const uint8_t* row = from + static_cast<std::ptrdiff_t>(q) * width;
            uint8_t* at = origin + q * row_step;
            if (column_step == 1) {
                std::copy(row, row + width, at);
            } else {
                std::reverse_copy(row, row + width, at - (width - 1));
            }
        }
        return;
    }
    for (int top = 0; top < height; top += kBlock) {
        const int bottom = std::min(height, top + kBlock);
        for (int left = 0; left < width; left += kBlock) {
            const int right = std::min(width, left + kBlock);
            // A stored column is a turned row: written in order, read a row apart.
            for (int p = left; p < right; ++p) {
                const uint8_t* column = from + p;
                uint8_t* at = origin + p * column_step;
                for (int q = top; q < bottom; ++q) at[q * row_step] = column[static_cast<std::ptrdiff_t>(q) * width];
            }
        }
    }
}

}  // namespace lumora
