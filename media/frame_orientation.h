#pragma once

#include <cstdint>
#include <string>

struct AVStream;

namespace lumora {

// How a movie's stored pictures are turned to stand as a player shows them, from the display
// matrix its container keeps for the video stream (a phone's clip is stored as the sensor reads it,
// on its side, and the matrix says how to turn it): turned clockwise by a right angle, then
// mirrored left to right when the matrix reflects. A matrix that turns by another angle, or that
// can't be read, leaves the pictures as stored.
struct FrameOrientation {
    int clockwise = 0;  // 0, 90, 180 or 270 degrees
    bool mirrored = false;

    bool upright() const { return clockwise == 0 && !mirrored; }
    // Width and height change places.
    bool quarter_turn() const { return clockwise == 90 || clockwise == 270; }
};

// From the nine values of a display matrix as FFmpeg keeps them (see libavutil/display.h).
FrameOrientation OrientationOfMatrix(const int32_t matrix[9]);
// From the stream's display matrix; upright when it has none.
FrameOrientation OrientationOfStream(const AVStream& stream);

// What was done, for a report line: "rotated 90 degrees clockwise", "mirrored left to right",
// "rotated 270 degrees clockwise and mirrored left to right", "flipped upside down".
std::string DescribeOrientation(FrameOrientation orientation);

// A plane of width x height bytes, rows without gaps, into `to` turned as `orientation` says: a
// plane of height x width bytes for a quarter turn, width x height otherwise, rows without gaps.
// `from` and `to` don't overlap.
void TurnPlane(const uint8_t* from, int width, int height, uint8_t* to, FrameOrientation orientation);

}  // namespace lumora
