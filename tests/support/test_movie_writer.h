#pragma once

// Small movies for the tests that read movies, written with FFmpeg's libraries (libx264 for H.264,
// FFV1, PNG image sequences, ...), and the comparisons those tests make of what comes back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/test_folder.h"

namespace lumora::test {

// A video frame by frame, each frame as its pixel format lays out its planes, rows without gaps:
// yuv420p Y (width x height), U and V ((width + 1) / 2 x (height + 1) / 2); gray Y; rgb24 one plane
// of red, green, blue bytes.
struct TestVideo {
    int width = 0;
    int height = 0;
    std::string pixel_format = "yuv420p";
    int rate_num = 25;
    int rate_den = 1;
    int aspect_num = 1;  // of a pixel
    int aspect_den = 1;
    // The stream's colour tags by FFmpeg's names ("tv" or "pc"; "bt709", "smpte170m", ...); empty:
    // untagged.
    std::string color_range;
    std::string colorspace;
    // A display matrix for the stream that turns the pictures clockwise by `rotation` degrees and
    // then mirrors them left to right (av_display_rotation_set, av_display_matrix_flip); none when 0
    // and false. Containers of the mp4 family keep it.
    int rotation = 0;
    bool mirrored = false;
    std::vector<std::vector<Bytes>> frames;
    // Each frame's presentation time in periods of the rate (a variable frame rate); empty: 0, 1, 2, ...
    std::vector<int64_t> frame_times;
};

// Smooth shapes and gradients that drift from frame to frame, different in every frame and plane,
// which a lossy codec keeps well.
TestVideo MakeTestVideo(int width, int height, int frames, const std::string& pixel_format = "yuv420p");

// The same video tagged as full-range BT.601: the colours Lumora shows, which decoding keeps
// sample for sample.
TestVideo FullRangeBt601(TestVideo video);

// Encodes the video with the named encoder ("libx264", "ffv1", "png", ...) into `file_name`: a
// container chosen by the name's extension (.mp4, .mkv, ...) or an image sequence pattern such as
// img%04d.png, numbered from 1. Throws std::runtime_error.
void WriteTestMovie(const std::string& file_name, const std::string& encoder, const TestVideo& video);

// A yuv420p chroma plane as LUV keeps it: the top-left (width / 2) x (height / 2).
Bytes LuvChroma(const Bytes& plane, int width, int height);

// Peak signal-to-noise ratio in dB of two planes of `size` bytes; 99 when they are equal.
double Psnr(const uint8_t* a, const uint8_t* b, std::size_t size);

}  // namespace lumora::test
