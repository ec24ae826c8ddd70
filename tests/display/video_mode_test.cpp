/*
 * Drives VideoMode and OffscreenSurface against the headless screen from HeadlessTest, checking
 * what each prints, what it throws as a Failure and what it leaves on the screen. Make wraps
 * construction so that one call yields the console text, the thrown text and, on success, the
 * DisplayMode read back before Release. The bpp argument is passed by reference because VideoMode
 * lowers it while it retries, so tests read it afterwards. The screen's counters (mode requests,
 * presents, in_mode) show how far each attempt got.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/failure.h"
#include "base/log_file.h"
#include "display/offscreen_surface.h"
#include "display/video_mode.h"
#include "tests/display/headless_fixture.h"

namespace lumora {
namespace {

class VideoModeTest : public HeadlessTest {
protected:
    // Constructs a mode, catching the console output and the text thrown, if any.
    std::string Make(int width, int height, int& bpp, int controller, std::string& thrown) {
        // Capture starts before construction so the controller listing and mode messages land in
        // the returned text; the try block closes before GetCapturedStdout so the capture ends on
        // both the success and the failure path.
        testing::internal::CaptureStdout();
        try {
            VideoMode mode(log_, width, height, bpp, controller);
            // The mode is copied out before Release restores the desktop; a failing constructor
            // leaves made_ untouched and sets thrown instead.
            made_ = mode.mode();
            mode.Release();
        } catch (const Failure& failure) {
            thrown = failure.what();
        }
        return testing::internal::GetCapturedStdout();
    }

    LogFile log_;
    DisplayMode made_;
};

TEST_F(VideoModeTest, UnsupportedDepthIsRefusedBeforeAnyControllerIsTouched) {
    HeadlessBackend& screen = UseDefaultScreen();
    int bpp = 16;
    std::string thrown;
    EXPECT_EQ(Make(640, 480, bpp, 0, thrown), "");
    EXPECT_EQ(thrown, "Invalid video_bpp value");
    // No devices counted and no mode requests show the depth check runs before the controllers are
    // listed.
    EXPECT_EQ(GetDisplayDeviceCount(), 0);
    EXPECT_EQ(screen.mode_requests(), 0);
}

TEST_F(VideoModeTest, ScreenRefusingEveryModeTriesThirtyTwoThenTwentyFour) {
    HeadlessBackend& screen = UseDefaultScreen();
    screen.RefuseModes(true);
    int bpp = 32;
    std::string thrown;
    EXPECT_EQ(Make(800, 600, bpp, 0, thrown),
              "Detected 1 video controllers\n"
              "Using video controller 0:\n"
              "headless: In-memory screen\n"
              "Setting video mode to 800 x 600 x 32 bpp...\n"
              "Failed.\nTrying video mode 800 x 600 x 32 bpp...\n"
              "Failed.\nTrying video mode 800 x 600 x 24 bpp...\n");
    EXPECT_EQ(thrown, "Could not set display mode");
    // The asked depth is requested once, then retried at 32 and at 24 bpp, three requests in all,
    // and the last depth tried is left in bpp.
    EXPECT_EQ(bpp, 24);
    EXPECT_EQ(screen.mode_requests(), 3);
}

TEST_F(VideoModeTest, ModeIsSetReadBackAndRestoredBlack) {
    HeadlessBackend& screen = UseDefaultScreen();
    int bpp = 8;
    std::string thrown;
    const std::string printed = Make(320, 200, bpp, 0, thrown);
    EXPECT_EQ(thrown, "");
    EXPECT_EQ(printed, "Detected 1 video controllers\nUsing video controller 0:\nheadless: In-memory screen\n"
                       "Setting video mode to 320 x 200 x 8 bpp...\n");
    EXPECT_EQ(bpp, 8);
    // VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
    EXPECT_EQ(made_.pixel_format, VexelPixelFormat::Grey8);
    // At 8 bpp a pixel is one byte, so a 320-pixel row has pitch 320.
    EXPECT_EQ(made_.pitch, 320);
    EXPECT_FALSE(screen.in_mode(0));
    // Set: two black flips; restore: one more.
    EXPECT_EQ(screen.present_count(0), 3);
}

TEST_F(VideoModeTest, MissingControllerThrowsTheDisplayText) {
    UseDefaultScreen();
    int bpp = 24;
    std::string thrown;
    const std::string printed = Make(640, 480, bpp, 3, thrown);
    EXPECT_EQ(thrown, "Invalid device number");
    // Controller 3 of one detected fails after the count is printed but before any controller is
    // named.
    EXPECT_EQ(printed, "Detected 1 video controllers\n");
}

TEST_F(VideoModeTest, DestructionWithoutReleaseStillRestoresTheDesktop) {
    HeadlessBackend& screen = UseDefaultScreen();
    int bpp = 32;
    testing::internal::CaptureStdout();
    {
        VideoMode mode(log_, 64, 48, bpp, 0);
        EXPECT_TRUE(screen.in_mode(0));
    }
    testing::internal::GetCapturedStdout();
    // Leaving the block runs the destructor, which must leave the screen out of the mode just as
    // Release does.
    EXPECT_FALSE(screen.in_mode(0));
}

struct PitchCase {
    int bits;
    VexelPixelFormat format;
    int pitch;
};

TEST_F(VideoModeTest, OffscreenRowsArePaddedToFourBytesAndStartZero) {
    ReadyScreen();
    // A 5-pixel row rounds up to a multiple of four bytes: 15 bytes at 24 bits become 16, 20 at 32
    // bits stay 20, and 5 at 8 bits become 8.
    const PitchCase cases[] = {{24, VexelPixelFormat::Rgb24, 16}, {32, VexelPixelFormat::Rgbx32, 20},
                               {8, VexelPixelFormat::Grey8, 8}};
    for (const PitchCase& c : cases) {
        OffscreenSurface surface(0, 5, 3, c.bits, c.format);
        EXPECT_EQ(surface.pitch(), c.pitch) << c.bits;
        ASSERT_NE(surface.surface(), nullptr);
        EXPECT_EQ(surface.surface()->pixels, surface.pixels());
        for (int i = 0; i < c.pitch * 3; ++i) ASSERT_EQ(surface.pixels()[i], 0) << i;
        surface.Release();
        EXPECT_EQ(surface.surface(), nullptr);
    }
    try {
        // A layout outside the known formats is refused in the constructor with the surface text.
        OffscreenSurface refused(0, 5, 3, 32, VexelPixelFormat::Other);
        FAIL() << "code 7 accepted";
    } catch (const Failure& failure) {
        EXPECT_STREQ(failure.what(), "Could not create surface");
    }
}

}  // namespace
}  // namespace lumora
