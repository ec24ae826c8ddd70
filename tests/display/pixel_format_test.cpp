#include <gtest/gtest.h>

#include "display/pixel_format.h"

namespace lumora {
namespace {

struct ClassifyCase {
    SurfacePixelFormat format;
    VexelPixelFormat expected;
};

TEST(PixelFormat, ClassifiesByRgbFlagBitCountAndExactMasks) {
    const ClassifyCase cases[] = {
        {{false, 32, 0x000000FF, 0x0000FF00, 0x00FF0000}, VexelPixelFormat::Other},
        {{true, 8, 0x12, 0x34, 0x56}, VexelPixelFormat::Grey8},
        {{true, 24, 0x00FF0000, 0x0000FF00, 0x000000FF}, VexelPixelFormat::Bgr24},
        {{true, 24, 0x000000FF, 0x0000FF00, 0x00FF0000}, VexelPixelFormat::Rgb24},
        {{true, 24, 0xFF000000, 0x00FF0000, 0x0000FF00}, VexelPixelFormat::Other},
        {{true, 32, 0x00FF0000, 0x0000FF00, 0x000000FF}, VexelPixelFormat::Bgrx32},
        {{true, 32, 0x000000FF, 0x0000FF00, 0x00FF0000}, VexelPixelFormat::Rgbx32},
        {{true, 32, 0xFF000000, 0x00FF0000, 0x0000FF00}, VexelPixelFormat::Xbgr32},
        {{true, 32, 0x0000FF00, 0x00FF0000, 0xFF000000}, VexelPixelFormat::Xrgb32},
        {{true, 32, 0x0000F800, 0x000007E0, 0x0000001F}, VexelPixelFormat::Other},
        {{true, 16, 0x0000F800, 0x000007E0, 0x0000001F}, VexelPixelFormat::Other},
    };
    for (const ClassifyCase& c : cases) {
        EXPECT_EQ(ClassifyPixelFormat(c.format), c.expected) << "bits " << c.format.bit_count;
        if (c.expected != VexelPixelFormat::Other) {
            EXPECT_EQ(ClassifyPixelFormat(DescribePixelFormat(c.expected)), c.expected);
        }
    }
}

TEST(PixelFormat, BitsPerCode) {
    const int expected[] = {8, 24, 24, 32, 32, 32, 32, 0};
    for (int code = 0; code <= 7; ++code) {
        EXPECT_EQ(PixelFormatBits(static_cast<VexelPixelFormat>(code)), expected[code]) << code;
    }
    EXPECT_EQ(PixelFormatBits(static_cast<VexelPixelFormat>(-1)), 0);
    EXPECT_EQ(PixelFormatBits(static_cast<VexelPixelFormat>(42)), 0);
}

}  // namespace
}  // namespace lumora
