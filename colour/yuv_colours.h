#pragma once

#include <cstdint>
#include <string>

namespace lumora {

// How 8-bit Y'CbCr samples stand for colours: their range and the matrix that made them from R'G'B'.
enum class SampleRange {
    Limited,  // Y' 16 to 235, Cb and Cr 16 to 240: what cameras, editors and ffmpeg write by default
    Full,     // every code 0 to 255
};

enum class YuvMatrix { Bt601, Bt709, Fcc, Smpte240m, Bt2020 };

struct YuvColours {
    SampleRange range = SampleRange::Full;
    YuvMatrix matrix = YuvMatrix::Bt601;

    bool operator==(const YuvColours&) const = default;
};

// What the display's colour conversion undoes: full-range BT.601. Every decoded movie is made so.
inline constexpr YuvColours kDisplayColours{SampleRange::Full, YuvMatrix::Bt601};

// "limited-range BT.709", "full-range BT.601"; "limited-range grey" for planes without chroma.
std::string ColoursText(YuvColours colours, bool grey = false);

// Converts 8-bit 4:2:0 planes (or Y planes alone) from one range and matrix to another, in integer
// arithmetic with 16 fractional bits, rounded to the nearest code and clamped to 0..255.
//
// Chroma samples depend on the chroma alone (grey stays grey under every matrix), so each chroma
// sample is converted where it stands. A luma sample takes the chroma sample of its 2 x 2 block,
// the one the display's conversion gives that pixel, so the RGB the display shows for every pixel
// is the RGB the source's own matrix gives with that chroma: the conversion is exact up to the
// rounding to 8 bits.
class YuvColourConversion {
public:
    YuvColourConversion(YuvColours from, YuvColours to);

    YuvColours from() const { return from_; }
    YuvColours to() const { return to_; }
    // True when every sample stays as it is (the same range and matrix).
    bool identity() const { return from_ == to_; }

    // Planes whose rows lie `*_stride` bytes apart; `out` may be the very planes of `in` (in place).
    struct Planes {
        const uint8_t* y;
        int y_stride;
        const uint8_t* u;
        int u_stride;
        const uint8_t* v;
        int v_stride;
    };
    struct OutPlanes {
        uint8_t* y;
        int y_stride;
        uint8_t* u;
        int u_stride;
        uint8_t* v;
        int v_stride;
    };
    // Converts width x height luma samples and chroma_width x chroma_height chroma samples. The luma
    // sample at (x, y) reads the chroma sample at (x / 2, y / 2) of `in`, which must be there. For
    // grey, u and v are not used and the luma is converted by its range alone. Allocates nothing.
    void Convert(const Planes& in, const OutPlanes& out, int width, int height, int chroma_width, int chroma_height,
                 bool grey) const;

private:
    YuvColours from_;
    YuvColours to_;
    // Terms of each output sample in 1/65536 of a code, one table per input sample; luma_, u_from_u_
    // and v_from_v_ carry the output's offset and the rounding. luma_ alone is the range's mapping,
    // which is all that grey planes need.
    int32_t luma_[256];
    int32_t luma_from_u_[256];
    int32_t luma_from_v_[256];
    int32_t u_from_u_[256];
    int32_t u_from_v_[256];
    int32_t v_from_u_[256];
    int32_t v_from_v_[256];
};

}  // namespace lumora
