#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumora {

class WorkerThreads;

// RGB pictures (8 bits per channel, red first) into LUV's planes in the display's colours, full-range
// BT.601, through libswscale set up as MovieDecoder sets it up for an RGB movie: so a frame given
// as RGB pixels becomes the very planes lumora and lumora-foveate make of the same picture read from
// a file. Grey makes the Y plane alone. For an odd width or height the chroma planes drop the extra
// last column or row, as the decoder's do. Everything is allocated by the constructor.
//
// With `bands` above 1 a frame of even height is cut into that many bands of rows, each converted
// by a scaler of its own together with a margin of rows on either side, so that the threads can
// share a frame. Each band keeps only its own rows, which lie further from its margin's edges than
// the chroma filter reaches, so the planes are the same bytes as from one scaler for the whole
// frame. A frame of odd height (whose chroma rows are not exactly two luma rows apart in the
// scaler's arithmetic) or too short to cut is converted whole.
class RgbToYuv {
public:
    // Throws lumora::Failure when libswscale refuses the size, or "Memory allocation error".
    RgbToYuv(int width, int height, bool grey, int bands = 1);
    ~RgbToYuv();
    RgbToYuv(const RgbToYuv&) = delete;
    RgbToYuv& operator=(const RgbToYuv&) = delete;

    // How many bands a frame is cut into (1: converted whole).
    int bands() const;

    // `rgb`: height rows of width x 3 bytes, `rgb_stride` bytes apart. y: width x height bytes; u, v:
    // (width / 2) x (height / 2) bytes each (not written for grey); rows without gaps. The bands
    // go to `threads` when given, else they are converted in turn.
    void Convert(const std::uint8_t* rgb, std::ptrdiff_t rgb_stride, std::uint8_t* y, std::uint8_t* u,
                 std::uint8_t* v, WorkerThreads* threads = nullptr);

private:
    struct Band;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lumora
