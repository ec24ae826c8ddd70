#pragma once

#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "colour/yuv_colours.h"

namespace lumora {

// What a decoded frame's samples stand for, what the movie decoder makes of them, and how it says so.

// Whether frames of pixel format `format` carry colour (palette pictures do); a format FFmpeg does
// not describe is taken to.
bool HasColour(int format);

enum class SampleKind { Rgb, Grey, Yuv };

// What a frame's samples stand for: from its tags, or as FFmpeg's libraries take them untagged.
struct FrameColours {
    SampleKind kind = SampleKind::Yuv;
    YuvColours stored;     // the range and matrix of the stored samples (RGB: none)
    bool guessed = false;  // untagged, taken by convention
    int unsupported = AVCOL_SPC_UNSPECIFIED;  // a matrix that can't be converted; unspecified: none
};

// The colours of `frame`; `y4m` for a frame read from a YUV4MPEG2 stream.
FrameColours ColoursOf(const AVFrame& frame, bool y4m);

// What the samples become in planes delivered `grey` or in colour: the colours the display's
// conversion expects, or with `keep_range` the stored ones. RGB is made the display's full-range
// BT.601 by libswscale before any of this, so it stays as that gives it.
YuvColours TargetColours(const FrameColours& colours, bool grey, bool keep_range);

// FFmpeg's name of a colour space (AVColorSpace), "unknown" for one without a name.
std::string ColourSpaceName(int colour_space);

// The colours read and what became of them, for a report line (see
// MovieDecoder::colour_description()).
std::string ColourDescription(const FrameColours& colours, bool grey, bool keep_range);

}  // namespace lumora
