#include "colour/rgb_to_yuv.h"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "base/failure.h"
#include "colour/scaler.h"
#include "platform/worker_threads.h"

namespace lumora {
namespace {

// Rows of margin above and below a band. The bicubic chroma filter of a 2:1 reduction reaches four
// luma rows either way; the band edges are also kept on multiples of this, so that anything the
// scaler works out per group of rows falls the same way as for the whole frame.
constexpr int kMarginRows = 16;
// The fewest rows a band keeps, so that the margins stay a small part of its work.
constexpr int kLeastBandRows = 128;

Failure RefusedSize(int width, int height) {
    return Failure("RGB frames of " + std::to_string(width) + " x " + std::to_string(height) +
                   " pixels can't be converted");
}

}  // namespace

// Rows `first` to `end` - 1 of the frame, converted as part of the rows `from` to `to` - 1.
struct RgbToYuv::Band {
    int first = 0, end = 0, from = 0, to = 0;
    ScalerPointer scaler;
    FramePointer converted;
};

struct RgbToYuv::State {
    int width = 0;
    int height = 0;
    bool grey = false;
    std::vector<Band> bands;

    void ConvertBand(const Band& band, const std::uint8_t* rgb, std::ptrdiff_t rgb_stride, std::uint8_t* y,
                     std::uint8_t* u, std::uint8_t* v) const {
        const std::uint8_t* const source[4] = {rgb + static_cast<std::ptrdiff_t>(band.from) * rgb_stride, nullptr,
                                               nullptr, nullptr};
        const int source_stride[4] = {static_cast<int>(rgb_stride), 0, 0, 0};
        AVFrame& converted = *band.converted;
        sws_scale(band.scaler.get(), source, source_stride, 0, band.to - band.from, converted.data,
                  converted.linesize);
        const int skip = band.first - band.from;
        av_image_copy_plane(y + static_cast<std::size_t>(band.first) * width, width,
                            converted.data[0] + static_cast<std::ptrdiff_t>(skip) * converted.linesize[0],
                            converted.linesize[0], width, band.end - band.first);
        if (grey) return;
        // Bands of a cut frame start and end on even rows; a whole frame's last chroma row, of an odd
        // height, is dropped.
        const int chroma_width = width / 2;
        const int chroma_first = band.first / 2;
        const int chroma_rows = band.end / 2 - chroma_first;
        for (int plane = 1; plane <= 2; ++plane) {
            const int stride = converted.linesize[plane];
            av_image_copy_plane((plane == 1 ? u : v) + static_cast<std::size_t>(chroma_first) * chroma_width,
                                chroma_width, converted.data[plane] + static_cast<std::ptrdiff_t>(skip / 2) * stride,
                                stride, chroma_width, chroma_rows);
        }
    }
};

RgbToYuv::RgbToYuv(int width, int height, bool grey, int bands) : state_(std::make_unique<State>()) {
    if (width <= 0 || height <= 0 || width > std::numeric_limits<int>::max() / 3) throw RefusedSize(width, height);
    state_->width = width;
    state_->height = height;
    state_->grey = grey;
    // Cut only a frame of even height, into bands of whole multiples of the margin.
    const int units = height / kMarginRows;
    int count = height % 2 == 0 ? std::clamp(bands, 1, std::max(1, height / kLeastBandRows)) : 1;
    count = std::min(count, std::max(1, units));
    const AVPixelFormat target = LuvPlanesFormat(grey);
    try {
        state_->bands.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        throw Failure("Memory allocation error");
    }
    for (int b = 0; b < count; ++b) {
        Band& band = state_->bands[static_cast<std::size_t>(b)];
        band.first = b == 0 ? 0 : kMarginRows * static_cast<int>(static_cast<long long>(units) * b / count);
        band.end = b + 1 == count ? height : kMarginRows * static_cast<int>(static_cast<long long>(units) * (b + 1) / count);
        band.from = count == 1 ? 0 : std::max(0, band.first - kMarginRows);
        band.to = count == 1 ? height : std::min(height, band.end + kMarginRows);
        const int rows = band.to - band.from;
        // Set up as the decoder sets up its scaler for an RGB movie.
        band.scaler.reset(MakeScaler(nullptr, width, rows, AV_PIX_FMT_RGB24, width, rows, target, true));
        if (!band.scaler) throw RefusedSize(width, height);
        band.converted.reset(av_frame_alloc());
        if (!band.converted || !AllocateFrameBuffers(*band.converted, target, width, rows)) {
            throw Failure("Memory allocation error");
        }
    }
}

RgbToYuv::~RgbToYuv() = default;

int RgbToYuv::bands() const { return static_cast<int>(state_->bands.size()); }

void RgbToYuv::Convert(const std::uint8_t* rgb, std::ptrdiff_t rgb_stride, std::uint8_t* y, std::uint8_t* u,
                       std::uint8_t* v, WorkerThreads* threads) {
    const State& state = *state_;
    const int count = bands();
    if (threads == nullptr || threads->count() == 1 || count == 1) {
        for (const Band& band : state.bands) state.ConvertBand(band, rgb, rgb_stride, y, u, v);
        return;
    }
    threads->ForEachChunk(count, [&](int band, int) {
        state.ConvertBand(state.bands[static_cast<std::size_t>(band)], rgb, rgb_stride, y, u, v);
    });
}

}  // namespace lumora
