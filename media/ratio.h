#pragma once

#include <string>

namespace lumora {

// A ratio of whole numbers: a frame rate in frames per second, or a width-to-height aspect.
// 0:0 means "not given".
struct Ratio {
    int numerator = 0;
    int denominator = 0;

    bool given() const { return numerator > 0 && denominator > 0; }
    std::string Text() const { return std::to_string(numerator) + "/" + std::to_string(denominator); }
};

// Frames per second written as N/D, N:D or a decimal number ("30000/1001", "25", "23.976"), or one
// of FFmpeg's names for the usual rates ("ntsc", "pal", "film"), reduced to whole terms. False for
// anything else, zero and negative rates included, leaving `rate` alone.
bool ReadFrameRate(const std::string& text, Ratio* rate);

// A width-to-height ratio written as W:H, W/H or a decimal number ("16:9", "2.39:1", "4/3", "1.85"),
// reduced to whole terms. False for anything else, leaving `aspect` alone.
bool ReadAspect(const std::string& text, Ratio* aspect);

// The nearest ratio to a rate given as a number of frames per second (0 or less gives 0:0).
Ratio FrameRateOf(double frames_per_second);

}  // namespace lumora
