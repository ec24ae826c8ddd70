/*
 * Drives TextOverlay and the text drawing wrappers against the headless backend. Each drawing test
 * sets a mode, clears the back buffer, draws the overlay through a device context and then reads
 * the frame that FlipPages presented. Presented must be called after drawing, since only the
 * flipped frame is inspected. Other tests check the overlay's line limit, its line length cut and
 * the zero results the wrappers give for null arguments.
 */
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "base/failure.h"
#include "display/device_context.h"
#include "display/text.h"
#include "display/text_overlay.h"
#include "tests/display/headless_fixture.h"

namespace lumora {
namespace {

class TextOverlayTest : public HeadlessTest {
protected:
    // A 32-bit screen (bytes R, G, B, spare) filled with a known colour.
    HeadlessBackend& ScreenFilledWith(std::uint32_t raw) {
        HeadlessBackend& screen = ReadyScreen();
        // VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
        DisplayMode mode{200, 100, 0, 32, VexelPixelFormat::Xbgr32, 0};
        EXPECT_EQ(SetVideoMode(0, &mode, 2), 1);
        // raw is the pixel's 32-bit value: 0x00332211 shows as red 0x11, green 0x22, blue 0x33.
        EXPECT_EQ(ClearBackBuffer(0, raw), 1);
        return screen;
    }

    DisplaySurface Presented(HeadlessBackend& screen) {
        EXPECT_EQ(FlipPages(0), 1);
        return screen.PresentedFrame(0);
    }

    static std::uint32_t Rgb(const DisplaySurface& frame, int x, int y) {
        // Packs bytes 0, 1 and 2 as 0xRRGGBB; x and y must lie inside the frame.
        const std::uint8_t* p = frame.pixels + y * frame.pitch + x * 4;
        return (static_cast<std::uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2];
    }
};

TEST_F(TextOverlayTest, FiftyLinesFitTheFiftyFirstIsRefused) {
    TextOverlay overlay;
    for (int i = 0; i < 50; ++i) overlay.AddLine("line %d", i);
    try {
        // The 51st line throws Failure and keeps the 50 lines already held; Clear then empties the
        // list.
        overlay.AddLine("one too many");
        FAIL() << "51st line accepted";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Maximum line number reached");
    }
    EXPECT_EQ(overlay.line_count(), 50);
    EXPECT_STREQ(overlay.line(49), "line 49");
    overlay.Clear();
    EXPECT_EQ(overlay.line_count(), 0);
}

TEST_F(TextOverlayTest, LongLineIsCutAt255Characters) {
    TextOverlay overlay;
    const std::string long_line(300, 'x');
    // The line is formatted first and then cut to its first 255 characters.
    overlay.AddLine("%s", long_line.c_str());
    EXPECT_EQ(std::string(overlay.line(0)), std::string(255, 'x'));
}

TEST_F(TextOverlayTest, ColourWrappersExchangeRedAndBlue) {
    // The low and high bytes are exchanged: 0x123456 becomes 0x563412. SetTextColourRgb stores the
    // swapped value in the context.
    EXPECT_EQ(SwapRedBlue(0x123456), 0x563412u);
    EXPECT_EQ(SwapRedBlue(0xFF0000), 0x0000FFu);
    DeviceContext context;
    ASSERT_EQ(SetTextColourRgb(&context, 0xFF0000), 1);
    EXPECT_EQ(context.text_colour, 0x0000FFu);
    // Each wrapper returns 0 instead of 1 when given a null context or a null output or text.
    for (int result : {SetTextColourRgb(nullptr, 0), SetBackColourRgb(nullptr, 0), SetBackTransparent(nullptr),
                       SetBackOpaque(nullptr), SelectSystemFont(nullptr), GetFontHeight(&context, nullptr),
                       DrawTextLine(&context, 0, 0, nullptr)}) {
        EXPECT_EQ(result, 0);
    }
}

TEST_F(TextOverlayTest, LinesAreOneFontHeightApartInOpaqueCells) {
    HeadlessBackend& screen = ScreenFilledWith(0x00000000);
    TextOverlay overlay;
    overlay.AddLine("A");
    overlay.AddLine("B");
    overlay.AddLine("C");
    overlay.Draw(0, 20, 10, 0xFFFFFF, 0x7F7F7F);
    DeviceContext* context = nullptr;
    ASSERT_EQ(GetBackBufferDC(0, &context), 1);
    int height = 0;
    ASSERT_EQ(GetFontHeight(context, &height), 1);
    ASSERT_EQ(ReleaseBackBufferDC(0, context), 1);
    EXPECT_EQ(height, 16);
    const DisplaySurface frame = Presented(screen);
    // The three cells fill rows 10 to 57 from x = 20, each corner in the background grey; the rows
    // just outside stay black.
    for (int line = 0; line < 3; ++line) {
        // Line n's cell starts at row 10 + 16n, so rows 10, 26 and 42, and the last cell ends at
        // row 57.
        EXPECT_EQ(Rgb(frame, 20, 10 + line * height), 0x7F7F7Fu) << line;
    }
    EXPECT_EQ(Rgb(frame, 20, 9), 0u);
    EXPECT_EQ(Rgb(frame, 20, 10 + 3 * height), 0u);
    EXPECT_EQ(Rgb(frame, 19, 20), 0u);
    // Somewhere in each cell the white text shows.
    for (int line = 0; line < 3; ++line) {
        bool white = false;
        for (int y = 10 + line * height; y < 10 + (line + 1) * height; ++y) {
            // Only the first eight columns of each cell are searched.
            for (int x = 20; x < 28; ++x) white = white || Rgb(frame, x, y) == 0xFFFFFFu;
        }
        EXPECT_TRUE(white) << line;
    }
}

TEST_F(TextOverlayTest, TransparentBackgroundLeavesThePictureAroundTheLetters) {
    HeadlessBackend& screen = ScreenFilledWith(0x00332211);  // R 0x11, G 0x22, B 0x33
    TextOverlay overlay;
    overlay.AddLine("I");
    // A background of 0xFFFFFFFF is treated as transparent: more than 64 of the 128 cell pixels
    // keep the picture colour, and some show the red text.
    overlay.Draw(0, 0, 0, 0xFF0000, 0xFFFFFFFF);
    const DisplaySurface frame = Presented(screen);
    int picture = 0;
    int red = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            const std::uint32_t colour = Rgb(frame, x, y);
            if (colour == 0x112233u) ++picture;
            if (colour == 0xFF0000u) ++red;
        }
    }
    EXPECT_GT(picture, 64);
    EXPECT_GT(red, 0);

    // A black background is opaque: no picture left in the cell.
    ASSERT_EQ(ClearBackBuffer(0, 0x00332211), 1);
    // Black, 0x000000, is drawn as a colour and not as the transparent value, so no cell pixel
    // keeps the picture.
    overlay.Draw(0, 0, 0, 0xFF0000, 0x000000);
    const DisplaySurface opaque = Presented(screen);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) ASSERT_NE(Rgb(opaque, x, y), 0x112233u) << x << "," << y;
    }
}

TEST_F(TextOverlayTest, GreyScreenShowsColoursAsGreyLevels) {
    HeadlessBackend& screen = ReadyScreen();
    // A 64 x 32 grey mode uses one byte a pixel, so the colours drawn become grey levels 0x7F and
    // 0xFF.
    DisplayMode mode{64, 32, 0, 8, VexelPixelFormat::Grey8, 0};
    ASSERT_EQ(SetVideoMode(0, &mode, 2), 1);
    TextOverlay overlay;
    overlay.AddLine("#");
    overlay.Draw(0, 0, 0, 0xFFFFFF, 0x7F7F7F);
    const DisplaySurface frame = Presented(screen);
    EXPECT_EQ(frame.pixels[0], 0x7F);  // the cell's corner
    bool white = false;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) white = white || frame.pixels[y * frame.pitch + x] == 0xFF;
    }
    EXPECT_TRUE(white);
    // Byte 8 is the first pixel past the 8-pixel cell and keeps 0.
    EXPECT_EQ(frame.pixels[8], 0);  // right of the cell
}

TEST_F(TextOverlayTest, EmptyOverlayStillGivesTheContextBack) {
    ScreenFilledWith(0);
    TextOverlay overlay;
    overlay.Draw(0, 0, 0, 0xFFFFFF, 0x000000);
    // Lines far outside the screen are drawn nowhere, wherever they are.
    overlay.AddLine("off");
    overlay.AddLine("screen");
    overlay.Draw(0, INT_MIN, INT_MAX - 20, 0xFFFFFF, 0x000000);
    DeviceContext* context = nullptr;
    // The context is taken and released again after both draws, which shows that neither draw left
    // it held.
    EXPECT_EQ(GetBackBufferDC(0, &context), 1);
    EXPECT_EQ(ReleaseBackBufferDC(0, context), 1);
}

TEST_F(TextOverlayTest, DrawWithoutAModeThrowsTheDisplayText) {
    ReadyScreen();
    TextOverlay overlay;
    try {
        // With no mode set, the overlay gets no device context and throws Failure with this text.
        overlay.Draw(0, 0, 0, 0xFFFFFF, 0x000000);
        FAIL() << "drawn without a mode";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Could not get DC");
    }
}

}  // namespace
}  // namespace lumora
