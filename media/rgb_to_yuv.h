#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumora {

// RGB pictures (8 bits per channel, red first) into LUV's planes in the display's colours, full-range
// BT.601, through libswscale set up as MovieDecoder sets it up for an RGB movie: so a frame given
// as RGB pixels becomes the very planes lumora and lumora-foveate make of the same picture read from
// a file. Grey makes the Y plane alone. For an odd width or height the chroma planes drop the extra
// last column or row, as the decoder's do. Everything is allocated by the constructor.
class RgbToYuv {
public:
    // Throws lumora::Failure when libswscale refuses the size, or "Memory allocation error".
    RgbToYuv(int width, int height, bool grey);
    ~RgbToYuv();
    RgbToYuv(const RgbToYuv&) = delete;
    RgbToYuv& operator=(const RgbToYuv&) = delete;

    // `rgb`: height rows of width x 3 bytes, `rgb_stride` bytes apart. y: width x height bytes; u, v:
    // (width / 2) x (height / 2) bytes each (not written for grey); rows without gaps.
    void Convert(const std::uint8_t* rgb, std::ptrdiff_t rgb_stride, std::uint8_t* y, std::uint8_t* u,
                 std::uint8_t* v);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace lumora
