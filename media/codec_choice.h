#pragma once

// Which encoder a movie gets in a given container; used by MovieEncoder. Includes FFmpeg's headers,
// so only the media library's own files include it.

#include <string>

#include "media/movie_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace lumora {

struct CodecChoice {
    const AVCodec* encoder = nullptr;
    AVPixelFormat pixel_format = AV_PIX_FMT_NONE;  // gray8 or yuv420p
    bool x264 = false;                             // takes the constant rate factor or qp 0, a preset, threads
    std::string description;                       // "H.264 (libx264, crf 18)", "H.264 (libx264, crf 18, preset fast)"
};

// The encoder for a container, as MovieEncoder describes; the description names the constant rate
// factor, and the preset and thread count when they are given. Throws lumora::Failure naming the
// file when the container holds nothing this can write (or nothing lossless when that is asked for),
// and when a constant rate factor, a preset or a thread count is given for an encoder other than
// x264.
CodecChoice ChooseCodec(const AVOutputFormat& container, const std::string& file_name, bool grey,
                        const EncoderSettings& settings);

}  // namespace lumora
