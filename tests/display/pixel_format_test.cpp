/*
 * Checks how surface descriptions, display pixel layouts and bitmap formats map onto one another.
 * ClassifyPixelFormat turns an RGB flag, a bit count and three channel masks into a layout, and
 * DescribePixelFormat goes the other way. PixelFormatBits gives the size of each layout.
 * ConvertPixelLayout and ColourBytesOf must agree with the bitmap reader on where each channel
 * sits, which is checked by reading back a one-pixel bitmap through GetBitmapPixel.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "display/pixel_format.h"
#include "display/surface.h"
#include "files/bmp.h"

namespace lumora {
namespace {

// VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
struct ClassifyCase {
    SurfacePixelFormat format;
    VexelPixelFormat expected;
};

TEST(PixelFormat, ClassifiesByRgbFlagBitCountAndExactMasks) {
    // Without the RGB flag the result is Other, whatever the masks. An 8-bit RGB description is
    // Grey8 with any masks. At 24 and 32 bits only exact byte masks are named, so 32-bit-style
    // masks at 24 bits and 5-6-5 masks at either size give Other.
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
            // Each named layout must come back unchanged after being described and classified
            // again; Other is left out of this round trip.
            EXPECT_EQ(ClassifyPixelFormat(DescribePixelFormat(c.expected)), c.expected);
        }
    }
}

TEST(PixelFormat, BitsPerCode) {
    // Indexed by code: codes 0 to 6 have the sizes listed and code 7 gives 0, as do the
    // out-of-range values -1 and 42 below.
    const int expected[] = {8, 24, 24, 32, 32, 32, 32, 0};
    for (int code = 0; code <= 7; ++code) {
        EXPECT_EQ(PixelFormatBits(static_cast<VexelPixelFormat>(code)), expected[code]) << code;
    }
    EXPECT_EQ(PixelFormatBits(static_cast<VexelPixelFormat>(-1)), 0);
    EXPECT_EQ(PixelFormatBits(static_cast<VexelPixelFormat>(42)), 0);
}

// A saved frame is the screen's pixels read as a bitmap of the same code: every layout must put
// red, green and blue where the bitmap reader looks for them.
TEST(PixelFormat, ScreenLayoutsConvertToTheBitmapFormatThatReadsTheSameColour) {
    const VexelPixelFormat named[] = {VexelPixelFormat::Grey8, VexelPixelFormat::Bgr24, VexelPixelFormat::Rgb24,
                                      VexelPixelFormat::Bgrx32, VexelPixelFormat::Rgbx32, VexelPixelFormat::Xbgr32,
                                      VexelPixelFormat::Xrgb32};
    const BitmapFormat expected[] = {BitmapFormat::Grey8, BitmapFormat::Bgr24, BitmapFormat::Rgb24,
                                     BitmapFormat::Bgrx32, BitmapFormat::Rgbx32, BitmapFormat::Xbgr32,
                                     BitmapFormat::Xrgb32};
    for (int i = 0; i < 7; ++i) {
        BitmapFormat format = BitmapFormat::Grey8;
        ASSERT_TRUE(ConvertPixelLayout(named[i], format)) << i;
        EXPECT_EQ(format, expected[i]) << i;

        // 0xEE marks bytes the layout leaves unused, so a channel read from the wrong byte shows
        // up as 0xEE.
        std::uint8_t pixel[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        const ColourBytes bytes = ColourBytesOf(named[i]);
        EXPECT_EQ(bytes.bytes * 8, PixelFormatBits(named[i])) << i;
        pixel[bytes.red] = 0x11;
        // For Grey8 the three positions may share one byte, so all three get 0x11 and the reader
        // returns that single level.
        pixel[bytes.green] = named[i] == VexelPixelFormat::Grey8 ? 0x11 : 0x22;
        pixel[bytes.blue] = named[i] == VexelPixelFormat::Grey8 ? 0x11 : 0x33;
        Bitmap bitmap;
        bitmap.width = 1;
        bitmap.height = 1;
        // A stride of 4 covers the widest layout; the bitmap has only one row.
        bitmap.stride = 4;
        bitmap.pixels = pixel;
        bitmap.format = format;
        // The reader packs red lowest: red 0x11, green 0x22 and blue 0x33 come back as 0x332211.
        EXPECT_EQ(GetBitmapPixel(&bitmap, 0, 0), named[i] == VexelPixelFormat::Grey8 ? 0x11u : 0x332211u) << i;
    }
    // Code 7 and values outside the enum are refused, and the output format keeps the value it had
    // before the call.
    for (const int code : {7, -1, 8}) {
        BitmapFormat format = BitmapFormat::Rgb24;
        EXPECT_FALSE(ConvertPixelLayout(static_cast<VexelPixelFormat>(code), format)) << code;
        EXPECT_EQ(format, BitmapFormat::Rgb24) << code;
    }
}

}  // namespace
}  // namespace lumora
