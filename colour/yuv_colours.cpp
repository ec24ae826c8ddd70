#include "colour/yuv_colours.h"

#include <cmath>

namespace lumora {
namespace {

constexpr double kOne = 65536.0;        // 16 fractional bits
constexpr int32_t kHalf = 32768;        // rounds to the nearest code
constexpr int32_t kChromaZero = 128;    // the code of no colour, in either range

// The luma weights of red and blue; green has the rest.
struct Weights {
    double red;
    double blue;
};

Weights WeightsOf(YuvMatrix matrix) {
    switch (matrix) {
        case YuvMatrix::Bt709:
            return {0.2126, 0.0722};
        case YuvMatrix::Fcc:
            return {0.30, 0.11};
        case YuvMatrix::Smpte240m:
            return {0.212, 0.087};
        case YuvMatrix::Bt2020:
            return {0.2627, 0.0593};
        case YuvMatrix::Bt601:
            break;
    }
    return {0.299, 0.114};
}

const char* MatrixName(YuvMatrix matrix) {
    switch (matrix) {
        case YuvMatrix::Bt709:
            return "BT.709";
        case YuvMatrix::Fcc:
            return "FCC";
        case YuvMatrix::Smpte240m:
            return "SMPTE 240M";
        case YuvMatrix::Bt2020:
            return "BT.2020";
        case YuvMatrix::Bt601:
            break;
    }
    return "BT.601";
}

// Codes to and from luma in 0..1 and chroma in -0.5..0.5.
double LumaScale(SampleRange range) { return range == SampleRange::Limited ? 219.0 : 255.0; }
double LumaOffset(SampleRange range) { return range == SampleRange::Limited ? 16.0 : 0.0; }
double ChromaScale(SampleRange range) { return range == SampleRange::Limited ? 224.0 : 255.0; }

int32_t Fixed(double value) { return static_cast<int32_t>(std::lround(value * kOne)); }

uint8_t Clamped(int32_t sum) {
    const int32_t code = sum >> 16;  // rounds toward minus infinity; the tables added the half
    return static_cast<uint8_t>(code < 0 ? 0 : code > 255 ? 255 : code);
}

}  // namespace

std::string ColoursText(YuvColours colours, bool grey) {
    const std::string range = colours.range == SampleRange::Limited ? "limited-range " : "full-range ";
    return range + (grey ? "grey" : MatrixName(colours.matrix));
}

YuvColourConversion::YuvColourConversion(YuvColours from, YuvColours to) : from_(from), to_(to) {
    // R'G'B' from the source's Y'CbCr, then the target's Y'CbCr from that: Y' gains a Cb and a Cr
    // term, and each chroma is a mix of the two chromas; no chroma depends on Y'.
    const Weights in = WeightsOf(from.matrix);
    const Weights out = WeightsOf(to.matrix);
    const double in_green = 1 - in.red - in.blue;
    const double out_green = 1 - out.red - out.blue;
    // R' = Y' + red_from_v Cr, B' = Y' + blue_from_u Cb, G' = Y' - green_from_u Cb - green_from_v Cr.
    const double red_from_v = 2 * (1 - in.red);
    const double blue_from_u = 2 * (1 - in.blue);
    const double green_from_u = 2 * in.blue * (1 - in.blue) / in_green;
    const double green_from_v = 2 * in.red * (1 - in.red) / in_green;
    // The target's Y' = Y' + a Cb + b Cr.
    const double a = out.blue * blue_from_u - out_green * green_from_u;
    const double b = out.red * red_from_v - out_green * green_from_v;
    const double u_u = (blue_from_u - a) / (2 * (1 - out.blue));
    const double u_v = -b / (2 * (1 - out.blue));
    const double v_u = -a / (2 * (1 - out.red));
    const double v_v = (red_from_v - b) / (2 * (1 - out.red));

    const double luma_out = LumaScale(to.range);
    const double chroma_out = ChromaScale(to.range);
    for (int code = 0; code < 256; ++code) {
        const double luma = (code - LumaOffset(from.range)) / LumaScale(from.range);
        const double chroma = (code - kChromaZero) / ChromaScale(from.range);
        luma_[code] = Fixed(LumaOffset(to.range) + luma_out * luma) + kHalf;
        luma_from_u_[code] = Fixed(luma_out * a * chroma);
        luma_from_v_[code] = Fixed(luma_out * b * chroma);
        u_from_u_[code] = Fixed(kChromaZero + chroma_out * u_u * chroma) + kHalf;
        u_from_v_[code] = Fixed(chroma_out * u_v * chroma);
        v_from_u_[code] = Fixed(chroma_out * v_u * chroma);
        v_from_v_[code] = Fixed(kChromaZero + chroma_out * v_v * chroma) + kHalf;
    }
}

void YuvColourConversion::Convert(const Planes& in, const OutPlanes& out, int width, int height, int chroma_width,
                                  int chroma_height, bool grey) const {
    // The luma first: in place, it still reads the chroma as it came.
    for (int row = 0; row < height; ++row) {
        const uint8_t* y = in.y + static_cast<std::ptrdiff_t>(row) * in.y_stride;
        uint8_t* to = out.y + static_cast<std::ptrdiff_t>(row) * out.y_stride;
        if (grey) {
            for (int x = 0; x < width; ++x) to[x] = Clamped(luma_[y[x]]);
            continue;
        }
        const uint8_t* u = in.u + static_cast<std::ptrdiff_t>(row / 2) * in.u_stride;
        const uint8_t* v = in.v + static_cast<std::ptrdiff_t>(row / 2) * in.v_stride;
        for (int x = 0; x < width; ++x) {
            to[x] = Clamped(luma_[y[x]] + luma_from_u_[u[x / 2]] + luma_from_v_[v[x / 2]]);
        }
    }
    if (grey) return;
    for (int row = 0; row < chroma_height; ++row) {
        const uint8_t* u = in.u + static_cast<std::ptrdiff_t>(row) * in.u_stride;
        const uint8_t* v = in.v + static_cast<std::ptrdiff_t>(row) * in.v_stride;
        uint8_t* u_to = out.u + static_cast<std::ptrdiff_t>(row) * out.u_stride;
        uint8_t* v_to = out.v + static_cast<std::ptrdiff_t>(row) * out.v_stride;
        for (int x = 0; x < chroma_width; ++x) {
            const uint8_t cb = u[x];
            const uint8_t cr = v[x];
            u_to[x] = Clamped(u_from_u_[cb] + u_from_v_[cr]);
            v_to[x] = Clamped(v_from_u_[cb] + v_from_v_[cr]);
        }
    }
}

}  // namespace lumora
