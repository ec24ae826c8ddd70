/*
 * Writes decoded frames into LUV's planes. Write first calls TakeColours, which sets up
 * conversion_, and Output relies on it. Frames of the target size and layout go straight to
 * Output. Others pass through Convert, which scales into converted_ with a cached libswscale
 * context. Output then copies the planes, or converts their samples when the stored colours differ
 * from the target ones.
 */
#include "media/decoded_frame_writer.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <utility>

#include "base/failure.h"

namespace lumora {
namespace {

// Formats whose first plane is the luminance, one byte per sample: a grey frame is that plane.
bool HasEightBitLumaPlane(int format) {
    // An unknown format has no descriptor and goes the conversion path.
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    if (descriptor == nullptr || descriptor->nb_components < 1) return false;
    // Each of these flags means plane 0 is not plain luma bytes, or not bytes at all.
    const uint64_t not_luma = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER |
                              AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT |
                              AV_PIX_FMT_FLAG_BE;
    const AVComponentDescriptor& luma = descriptor->comp[0];
    // Every byte of plane 0 must be one 8-bit luma sample, as in yuv420p or gray8.
    return (descriptor->flags & not_luma) == 0 && luma.plane == 0 && luma.step == 1 && luma.depth == 8 &&
           luma.shift == 0 && luma.offset == 0;
}

// Both have the same plane layout. Their range is handled by the colours, not here.
bool IsPlanar420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

}  // namespace

DecodedFrameWriter::DecodedFrameWriter(std::string shown, int source_width, int source_height, int width,
                                       int height, bool grey, bool y4m, bool keep_range)
    : shown_(std::move(shown)),
      source_width_(source_width),
      source_height_(source_height),
      width_(width),
      height_(height),
      grey_(grey),
      y4m_(y4m),
      keep_range_(keep_range),
      converted_(av_frame_alloc()) {
    // av_frame_alloc gives null when memory runs out.
    if (!converted_) throw Failure("Memory allocation error");
}

FrameColours DecodedFrameWriter::TakeColours(const AVFrame& frame) {
    const FrameColours colours = ColoursOf(frame, y4m_);
    // With keep_range, an unconvertible matrix is let through instead of refused.
    if (colours.unsupported != AVCOL_SPC_UNSPECIFIED && !keep_range_) {
        throw Failure(shown_ + ": its colours are coded as " + ColourSpaceName(colours.unsupported) +
                      ", which can't be converted (--keep-range keeps them as stored)");
    }
    const YuvColours to = TargetColours(colours, grey_, keep_range_);
    // A run of frames with the same tags reuses one conversion. A change in stored or target
    // colours rebuilds it.
    if (!conversion_ || conversion_->from() != colours.stored || conversion_->to() != to) {
        conversion_.emplace(colours.stored, to);
    }
    return colours;
}

void DecodedFrameWriter::Write(const AVFrame& frame, uint8_t* y, uint8_t* u, uint8_t* v) {
    const FrameColours colours = TakeColours(frame);
    // Any change of size goes through libswscale, even for 4:2:0 frames.
    const bool scaled = width_ != source_width_ || height_ != source_height_;
    // For grey only plane 0 is read, so any 8-bit luma layout can be copied; colour needs planar
    // 4:2:0 itself.
    if (!scaled && (grey_ ? HasEightBitLumaPlane(frame.format) : IsPlanar420(frame.format))) {
        Output(frame, y, u, v);
    } else {
        Convert(frame, colours, y, u, v);
    }
}

// Through libswscale to the size and the layout (4:2:0 or grey), the stored range and matrix kept;
// RGB becomes the display's full-range BT.601.
void DecodedFrameWriter::Convert(const AVFrame& frame, const FrameColours& colours, uint8_t* y, uint8_t* u,
                                 uint8_t* v) {
    const int format = frame.format;
    const bool full_range = colours.stored.range == SampleRange::Full;
    // The context depends on the input format and range, and is rebuilt when either changes. After
    // release() scaler_ holds nothing, so a failed build leaves it empty and the next frame tries
    // again.
    if (!scaler_ || format != scaler_format_ || full_range != scaler_full_range_) {
        SwsContext* made = MakeScaler(scaler_.release(), source_width_, source_height_,
                                      static_cast<AVPixelFormat>(format), width_, height_, LuvPlanesFormat(grey_),
                                      full_range);
        if (made == nullptr) {
            const char* format_name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
            throw Failure(shown_ + ": frames of pixel format " + (format_name != nullptr ? format_name : "unknown") +
                          " can't be converted");
        }
        scaler_.reset(made);
        scaler_format_ = format;
        scaler_full_range_ = full_range;
    }
    // The buffers are allocated on the first conversion only. Size and layout come from members
    // that never change.
    if (converted_->data[0] == nullptr &&
        !AllocateFrameBuffers(*converted_, LuvPlanesFormat(grey_), width_, height_)) {
        throw Failure("Memory allocation error");
    }
    // The whole picture is converted in one slice, from row 0 through source_height_ rows.
    sws_scale(scaler_.get(), frame.data, frame.linesize, 0, source_height_, converted_->data, converted_->linesize);
    Output(*converted_, y, u, v);
}

// Into rows without gaps; a stride may be negative, for a picture stored bottom up. The chroma
// of a movie one pixel wide has no columns and copies nothing: its planes may be null.
void DecodedFrameWriter::CopyPlanes(const AVFrame& from, uint8_t* y, uint8_t* u, uint8_t* v) const {
    av_image_copy_plane(y, width_, from.data[0], from.linesize[0], width_, height_);
    // Chroma planes are width_/2 by height_/2, rounded down: a 5 x 3 movie has 2 x 1 chroma.
    if (grey_ || width_ / 2 == 0) return;
    av_image_copy_plane(u, width_ / 2, from.data[1], from.linesize[1], width_ / 2, height_ / 2);
    av_image_copy_plane(v, width_ / 2, from.data[2], from.linesize[2], width_ / 2, height_ / 2);
}

// A 4:2:0 or grey frame of the delivered size into the planes, in the target colours.
void DecodedFrameWriter::Output(const AVFrame& from, uint8_t* y, uint8_t* u, uint8_t* v) const {
    // conversion_ is always set here, because Write calls TakeColours before Output.
    if (conversion_->identity()) {
        CopyPlanes(from, y, u, v);
        return;
    }
    // The destination strides equal the widths, giving the same gap-free rows as CopyPlanes.
    conversion_->Convert({from.data[0], from.linesize[0], from.data[1], from.linesize[1], from.data[2],
                          from.linesize[2]},
                         {y, width_, u, width_ / 2, v, width_ / 2}, width_, height_, width_ / 2, height_ / 2,
                         grey_);
}

}  // namespace lumora
