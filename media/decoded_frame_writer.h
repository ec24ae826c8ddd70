#pragma once

#include <cstdint>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixfmt.h>
}

#include "colour/scaler.h"
#include "colour/yuv_colours.h"
#include "media/frame_colours.h"

namespace lumora {

// The movie decoder's frames into LUV's planes, in the colours it delivers. A 4:2:0 frame (or,
// for grey planes, one whose first plane is 8-bit luma) of the delivered size is read as it is;
// any other goes through libswscale first, to the size and the layout, keeping the stored range
// and matrix (RGB becomes the display's full-range BT.601). Then the samples are converted to
// their target colours (see TargetColours), or copied when they already are in them.
class DecodedFrameWriter {
public:
    // Frames of source_width x source_height into planes of width x height, grey or not; `shown`
    // names the movie in the messages, `y4m` says it is a YUV4MPEG2 stream (see ColoursOf).
    DecodedFrameWriter(std::string shown, int source_width, int source_height, int width, int height, bool grey,
                       bool y4m, bool keep_range);

    // What the frame's colours are; throws lumora::Failure for a matrix that can't be converted
    // (unless keep_range). Sets up the conversion that Write makes of them.
    FrameColours TakeColours(const AVFrame& frame);

    // Writes `frame` into the planes (u and v are not touched for grey). Throws lumora::Failure as
    // TakeColours does, for a pixel format libswscale can't convert, or "Memory allocation error".
    void Write(const AVFrame& frame, uint8_t* y, uint8_t* u, uint8_t* v);

private:
    void Convert(const AVFrame& frame, const FrameColours& colours, uint8_t* y, uint8_t* u, uint8_t* v);
    void CopyPlanes(const AVFrame& from, uint8_t* y, uint8_t* u, uint8_t* v) const;
    void Output(const AVFrame& from, uint8_t* y, uint8_t* u, uint8_t* v) const;

    std::string shown_;
    int source_width_;
    int source_height_;
    int width_;
    int height_;
    bool grey_;
    bool y4m_;
    bool keep_range_;
    FramePointer converted_;  // through libswscale, when the frame can't be copied as it is
    ScalerPointer scaler_;
    int scaler_format_ = AV_PIX_FMT_NONE;
    bool scaler_full_range_ = false;
    // From the stored colours to the target ones; rebuilt when a frame's tags differ from the one
    // before.
    std::optional<YuvColourConversion> conversion_;
};

}  // namespace lumora
