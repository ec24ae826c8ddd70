#include "colour/scaler.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace lumora {

void ScalerFreer::operator()(SwsContext* scaler) const { sws_freeContext(scaler); }

AVPixelFormat LuvPlanesFormat(bool grey) { return grey ? AV_PIX_FMT_GRAY8 : AV_PIX_FMT_YUV420P; }

SwsContext* MakeScaler(SwsContext* reused, int source_width, int source_height, AVPixelFormat source_format,
                       int width, int height, AVPixelFormat target, bool full_range) {
    SwsContext* made = sws_getCachedContext(reused, source_width, source_height, source_format, width, height, target,
                                            SWS_BICUBIC | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
    if (made == nullptr) return nullptr;
    // The same matrix on both sides: libswscale changes no Y'CbCr matrix, so a colour conversion
    // after it sees the movie's own samples. RGB has no range but the full one, and becomes the
    // display's full-range BT.601.
    const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
    const int range = full_range ? 1 : 0;
    sws_setColorspaceDetails(made, bt601, range, bt601, range, 0, 1 << 16, 1 << 16);
    return made;
}

bool AllocateFrameBuffers(AVFrame& frame, AVPixelFormat format, int width, int height) {
    frame.format = format;
    frame.width = width;
    frame.height = height;
    return av_frame_get_buffer(&frame, 0) >= 0;
}

}  // namespace lumora
