/*
 * Converts packed RGB24 pictures into packed Y, U and V planes, or Y alone for grey, through one
 * libswscale context and one scratch frame that the constructor makes. Convert scales into that
 * frame, whose rows may be padded, and then copies each plane out row by row at its exact width.
 * State owns the context and the frame, and the deleters free them.
 */
#include "media/rgb_to_yuv.h"

#include <cstring>
#include <limits>
#include <string>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "base/failure.h"

namespace lumora {
namespace {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

struct ScalerDeleter {
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// Copies `height` rows of `width` bytes, dropping any padding past `width` in the source rows; the
// destination rows follow each other with no gap.
void CopyPlane(const std::uint8_t* from, int from_stride, std::uint8_t* to, int width, int height) {
    for (int row = 0; row < height; ++row) {
        std::memcpy(to + static_cast<std::size_t>(row) * width, from + static_cast<std::ptrdiff_t>(row) * from_stride,
                    static_cast<std::size_t>(width));
    }
}

}  // namespace

struct RgbToYuv::State {
    int width = 0;
    int height = 0;
    bool grey = false;
    std::unique_ptr<SwsContext, ScalerDeleter> scaler;
    std::unique_ptr<AVFrame, FrameDeleter> converted;
};

RgbToYuv::RgbToYuv(int width, int height, bool grey) : state_(std::make_unique<State>()) {
    // Every RGB row has width x 3 bytes, so a width above a third of int's maximum would overflow
    // that count.
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() / 3) {
        throw Failure("RGB frames of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels can't be converted");
    }
    state_->width = width;
    state_->height = height;
    state_->grey = grey;
    const AVPixelFormat target = grey ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_YUV420P;
    // The decoder's flags and colour details for RGB: bit-exact, full-range BT.601 on both sides.
    SwsContext* made = sws_getCachedContext(nullptr, width, height, AV_PIX_FMT_RGB24, width, height, target,
                                            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (made == nullptr) {
        throw Failure("RGB frames of " + std::to_string(width) + " x " + std::to_string(height) +
                      " pixels can't be converted");
    }
    state_->scaler.reset(made);
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    // Both sides use BT.601 with full range (the two 1s). Brightness is 0, and contrast and
    // saturation are 1.0 in 16.16 fixed point (1 << 16).
    sws_setColorspaceDetails(made, bt601, 1, bt601, 1, 0, 1 << 16, 1 << 16);
    state_->converted.reset(av_frame_alloc());
    if (!state_->converted) throw Failure("Memory allocation error");
    AVFrame* converted = state_->converted.get();
    converted->format = target;
    converted->width = width;
    converted->height = height;
    // Alignment 0 lets FFmpeg choose the row alignment, so linesize may exceed the width;
    // CopyPlane strips that padding.
    if (av_frame_get_buffer(converted, 0) < 0) throw Failure("Memory allocation error");
}

RgbToYuv::~RgbToYuv() = default;

void RgbToYuv::Convert(const std::uint8_t* rgb, std::ptrdiff_t rgb_stride, std::uint8_t* y, std::uint8_t* u,
                       std::uint8_t* v) {
    State& state = *state_;
    const std::uint8_t* const source[4] = {rgb, nullptr, nullptr, nullptr};
    // sws_scale takes int strides. RGB24 is a single plane, so the other three entries are empty.
    const int source_stride[4] = {static_cast<int>(rgb_stride), 0, 0, 0};
    AVFrame& converted = *state.converted;
    sws_scale(state.scaler.get(), source, source_stride, 0, state.height, converted.data, converted.linesize);
    CopyPlane(converted.data[0], converted.linesize[0], y, state.width, state.height);
    if (state.grey) return;
    // The halving truncates: a 641-pixel-wide frame gets 320 chroma columns, and the 321st column
    // that yuv420p holds is not copied.
    CopyPlane(converted.data[1], converted.linesize[1], u, state.width / 2, state.height / 2);
    CopyPlane(converted.data[2], converted.linesize[2], v, state.width / 2, state.height / 2);
}

}  // namespace lumora
