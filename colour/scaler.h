#pragma once

#include <memory>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace lumora {

// libswscale set up one way for every conversion into LUV's planes: MovieDecoder's and RgbToYuv's,
// whose bytes must stay the same for the same RGB picture (lumora and lumora-foveate read it from a
// file, the Python module is given it as pixels).

struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* scaler) const;
};
using FramePointer = std::unique_ptr<AVFrame, FrameFreer>;
using ScalerPointer = std::unique_ptr<SwsContext, ScalerFreer>;

// The planes a frame is converted into: 4:2:0, or the Y plane alone.
AVPixelFormat LuvPlanesFormat(bool grey);

// A scaler from `source_format` at source_width x source_height to `target` at width x height,
// bit-exact (the same picture gives the same bytes on every machine), BT.601 on both sides in the
// range `full_range` gives. `reused` (null, or a scaler this made) is kept when it already fits and
// freed otherwise, as sws_getCachedContext does. Null when libswscale refuses the formats or sizes.
SwsContext* MakeScaler(SwsContext* reused, int source_width, int source_height, AVPixelFormat source_format,
                       int width, int height, AVPixelFormat target, bool full_range);

// Gives `frame` buffers for width x height pixels of `format`; false when memory runs out.
bool AllocateFrameBuffers(AVFrame& frame, AVPixelFormat format, int width, int height);

}  // namespace lumora
