#pragma once

// Decodes a movie of any format FFmpeg's libraries read into its planes, to check what Lumora's
// encoder wrote. Test-only: it reads whole movies into memory and throws std::runtime_error with
// FFmpeg's text when anything fails.

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::test {

struct TestMovie {
    std::string container;     // FFmpeg's name: "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm"
    std::string codec;         // "h264", "ffv1"
    std::string pixel_format;  // as decoded: "yuv420p", "gray", ...
    int width = 0;
    int height = 0;
    int rate_numerator = 0;  // the stream's average frame rate
    int rate_denominator = 0;
    int aspect_numerator = 0;  // the sample aspect ratio; 0:1 when the file gives none
    int aspect_denominator = 1;
    // The stream's colour tags by FFmpeg's names ("tv", "pc", "bt709", "unknown", ...).
    std::string color_range;
    std::string colorspace;
    std::string color_primaries;
    std::string color_trc;
    // Every frame in the LUV layout: the Y plane, then for 4:2:0 the top-left (width / 2) x
    // (height / 2) of the U and V planes.
    std::vector<std::vector<std::uint8_t>> frames;
};

TestMovie ReadTestMovie(const std::string& file_name);

// Every frame as a player shows it: width x height pixels of red, green and blue bytes, converted by
// libswscale from the range and matrix the frames are tagged with (untagged: limited-range BT.601).
std::vector<std::vector<std::uint8_t>> ReadTestMovieRgb(const std::string& file_name);

// Peak signal-to-noise ratio of b against a in dB (8-bit samples); 100 for identical byte strings.
double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace lumora::test
