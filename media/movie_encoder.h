#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "media/ratio.h"

namespace lumora {

// The most threads x264 is given.
inline constexpr int kMostH264Threads = 64;

// x264's presets, fastest first: each one further spends more time to get more picture for each
// byte (at one constant rate factor, a smaller file or a picture closer to the source).
inline constexpr std::array<std::string_view, 10> kH264Presets = {
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow", "placebo"};

// How a movie is encoded. The codec follows from the container and these settings (see MovieEncoder).
struct EncoderSettings {
    static constexpr int kDefaultCrf = 18;  // x264's scale: 0 lossless .. 51 worst; 18 looks like the source
    static constexpr Ratio kDefaultRate{30, 1};

    Ratio rate;              // frames per second; not given: kDefaultRate
    Ratio aspect;            // the picture's display aspect W:H; not given: square pixels
    std::optional<int> crf;  // H.264's constant rate factor; not given: kDefaultCrf
    std::string preset;      // one of kH264Presets; empty: x264's default, medium
    int threads = 0;         // x264's threads; 0: its own choice, which depends on the machine
    bool lossless = false;
};

// Writes planar 8-bit frames, colour 4:2:0 or grey, as a movie in any single-file container that
// FFmpeg's libraries write, chosen from the file name's extension (.mp4, .mov, .mkv, .avi, .nut,
// .webm, ...). The codec:
//   - a container made for raw frames (.y4m) gets them raw;
//   - otherwise, lossy (the default): H.264 through libx264 at the constant rate factor where the
//     container holds H.264 and libx264 is there; else FFV1, which is lossless, where the container
//     holds it; else the container's own default codec with that encoder's defaults;
//   - lossless: FFV1 where the container holds it (.mkv, .avi, .nut); else H.264 through libx264
//     with qp 0 (.mp4, .mov), which decodes to the same planes; else refused.
// Colour goes in as 4:2:0 (yuv420p), grey as grey (gray8) where the encoder takes it, else as 4:2:0
// with neutral chroma. The frames given are full-range BT.601, as Lumora shows them. Exact planes
// (lossless, and raw frames) are written so, tagged full range; otherwise the movie is what players
// expect of video and show as Lumora does: limited range, BT.601 below 720 lines and BT.709 from 720
// up, converted and tagged (range, matrix, and BT.709's primaries and transfer, an ordinary
// screen's). A movie of odd width or height gets chroma planes of the rounded-up size, their last column and
// row repeated (what the movie has no sample for).
//
// The file is written under a temporary name beside the final one and renamed into place by
// Finish; a movie that is not finished (a failure, a stop) leaves nothing behind. Every failure
// throws lumora::Failure naming the file, with FFmpeg's own text.
class MovieEncoder {
public:
    MovieEncoder(const std::string& file_name, int32_t width, int32_t height, bool grey,
                 const EncoderSettings& settings);
    ~MovieEncoder();
    MovieEncoder(const MovieEncoder&) = delete;
    MovieEncoder& operator=(const MovieEncoder&) = delete;

    // Throws what the constructor would for a name that no container goes by, so that a tool can
    // refuse it before long work.
    static void CheckFileName(const std::string& file_name);

    // One frame in the LUV layout: y is width x height, u and v (width / 2) x (height / 2), rows
    // packed; u and v are not read for a grey movie.
    void WriteFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v);
    // Drains the encoder, completes the container and renames the file into place. Needs a frame.
    void Finish();

    // What the frames became, for the tools' reports: "H.264 (libx264, crf 18)", "FFV1 (lossless)".
    const std::string& codec_description() const;
    int64_t frames_written() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lumora
