// The sdl backend on a real X server: a private Xvfb started for this test, the screen read back
// with xwd, a key sent with xdotool.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <SDL.h>

#include "base/log_file.h"
#include "colour/colour_converter.h"
#include "display/backend.h"
#include "display/cursor_guard.h"
#include "display/display.h"
#include "display/keyboard_input.h"
#include "display/offscreen_surface.h"
#include "display/text_overlay.h"
#include "display/video_mode.h"
#include "tests/support/private_x_server.h"

namespace lumora {
namespace {

using test::PrivateXServer;
using test::ReadRootWindow;
using test::RunWithDisplay;

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// The root window as an xwd dump gives it: pixels as 0xRRGGBB.
struct ScreenShot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

class SdlScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server_ = std::make_unique<PrivateXServer>(kScreenWidth, kScreenHeight);
        display_ = server_->display();
        if (display_.empty()) return;
        ::setenv("DISPLAY", display_.c_str(), 1);
        ::setenv("LUMORA_DISPLAY", "sdl", 1);
    }

    static void TearDownTestSuite() {
        ResetDisplayLayer(nullptr);
        server_.reset();
    }

    void SetUp() override {
        if (display_.empty()) GTEST_SKIP() << "Xvfb, xwd or xdotool is missing, or Xvfb did not start";
        ResetDisplayLayer(nullptr);  // the next enumeration picks sdl from LUMORA_DISPLAY
    }

    void TearDown() override {
        ReleaseKeyboard();
        ResetDisplayLayer(nullptr);
    }

    // Flips until the screen shows what was drawn (the X server may lag a present behind).
    static bool ShowAndRead(int controller, ScreenShot& shot, std::uint32_t expected_at_origin_of_probe, int probe_x,
                            int probe_y) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (!FlipPages(controller)) return false;
            if (ReadRootWindow(display_, shot.width, shot.height, shot.pixels) && shot.At(probe_x, probe_y) == expected_at_origin_of_probe) return true;
            ::usleep(20000);
        }
        return false;
    }

    static inline std::unique_ptr<PrivateXServer> server_;
    static inline std::string display_;
    LogFile log_;
};

TEST_F(SdlScreenTest, ConvertedFrameStretchedWithOverlayAndAnEscapeKey) {
    int bpp = 32;
    testing::internal::CaptureStdout();
    VideoMode mode(log_, kScreenWidth, kScreenHeight, bpp, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Setting video mode to 1024 x 768 x 32 bpp...\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Failed."), std::string::npos) << printed;
    // VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
    EXPECT_EQ(mode.mode().pixel_format, VexelPixelFormat::Rgbx32);
    EXPECT_EQ(mode.mode().pitch, kScreenWidth * 4);

    // A 4 x 2 frame: its left 2 x 2 block (177, 0, 0), its right one (0, 255, 0).
    OffscreenSurface surface(0, 4, 2, mode.mode().bits_per_pixel, mode.mode().pixel_format);
    const std::uint8_t y[8] = {0, 0, 128, 128, 0, 0, 128, 128};
    const std::uint8_t u[2] = {128, 0};
    const std::uint8_t v[2] = {255, 0};
    ColourConverter(surface.pixels(), 4, 2, surface.pitch(), y, u, v, PixelFormatBits(mode.mode().pixel_format) / 8, 0);
    CursorGuard cursor(1);
    ASSERT_EQ(ClearBackBuffer(0, 0), 1);
    ASSERT_EQ(BlitToBackBuffer(0, surface.surface(), 100, 100, 400, 200), 1);
    TextOverlay overlay;
    overlay.AddLine("Frame %d", 1);
    overlay.Draw(0, 600, 500, 0xFFFFFF, 0x0000FF);

    ScreenShot shot;
    ASSERT_TRUE(ShowAndRead(0, shot, 0xB10000, 150, 150));
    ASSERT_EQ(shot.width, kScreenWidth);
    EXPECT_EQ(shot.At(100, 100), 0xB10000u);
    EXPECT_EQ(shot.At(299, 299), 0xB10000u);
    EXPECT_EQ(shot.At(300, 100), 0x00FF00u);
    EXPECT_EQ(shot.At(499, 299), 0x00FF00u);
    for (const auto& [x, y_] : {std::pair{99, 150}, std::pair{500, 150}, std::pair{150, 99}, std::pair{150, 300}}) {
        EXPECT_EQ(shot.At(x, y_), 0u) << x << "," << y_;
    }
    EXPECT_EQ(shot.At(600, 500), 0x0000FFu);  // the corner of the first cell: background blue
    EXPECT_EQ(shot.At(599, 500), 0u);

    // The pointer in mode pixels, which here are desktop pixels.
    ASSERT_TRUE(DisplayCursorAccess().SetCursorPosition(321, 123));
    int x = 0;
    int y_position = 0;
    ASSERT_TRUE(DisplayCursorAccess().GetCursorPosition(x, y_position));
    EXPECT_EQ(x, 321);
    EXPECT_EQ(y_position, 123);

    ASSERT_EQ(InitKeyboard(), 1);
    int key = 0;
    ASSERT_EQ(ReadKey(&key), 1);
    EXPECT_EQ(key, -1);
    ASSERT_TRUE(RunWithDisplay({"xdotool", "key", "Escape"}, display_));
    int pressed = -1;
    for (int attempt = 0; attempt < 500 && pressed == -1; ++attempt) {
        ASSERT_EQ(ReadKey(&key), 1);
        pressed = key;
        if (pressed == -1) ::usleep(10000);
    }
    EXPECT_EQ(pressed, 0x01);
    ASSERT_EQ(ReleaseKeyboard(), 1);

    surface.Release();
    mode.Release();
}

TEST_F(SdlScreenTest, FramesDrawnStraightIntoTheTextureFollowOneAnother) {
    int bpp = 32;
    VideoMode mode(log_, kScreenWidth, kScreenHeight, bpp, 0);
    // The back buffer is the texture's own memory: nothing is copied on the way to the screen.
    ASSERT_NE(CurrentDisplayBackend()->BackBufferMemory(0, mode.mode().pitch), nullptr);
    CursorGuard cursor(1);
    // Two frames in a row, each converted into a region of the back buffer with only its border
    // cleared: the second must replace the first everywhere, border included.
    const struct {
        int x, y;
        std::uint8_t luma;
        std::uint32_t shown;  // as the converter makes it: bytes R, G, B, spare
    } frames[] = {{100, 100, 255, 0xFDFFFDu}, {600, 300, 128, 0x7E817Eu}};
    for (const auto& frame : frames) {
        DisplaySurface picture;
        ASSERT_EQ(GetBackBufferRegion(0, frame.x, frame.y, 64, 32, &picture), 1);
        ASSERT_EQ(ClearBackBufferOutside(0, 0, frame.x, frame.y, 64, 32), 1);
        const std::vector<std::uint8_t> y(64 * 32, frame.luma);
        ColourConverter(picture.pixels, 64, 32, picture.pitch, y.data(), nullptr, nullptr, 4, 1);
        ScreenShot shot;
        ASSERT_TRUE(ShowAndRead(0, shot, frame.shown, frame.x + 63, frame.y + 31));
        EXPECT_EQ(shot.At(frame.x, frame.y), frame.shown);
        EXPECT_EQ(shot.At(frame.x - 1, frame.y), 0u);
        EXPECT_EQ(shot.At(frame.x + 64, frame.y + 31), 0u);
        EXPECT_EQ(shot.At(frame.x, frame.y + 32), 0u);
    }
    mode.Release();
}

TEST_F(SdlScreenTest, ModeTheScreenLacksIsScaledWithBlackBars) {
    int bpp = 24;
    testing::internal::CaptureStdout();
    VideoMode mode(log_, 512, 256, bpp, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mode.mode().width, 512);
    EXPECT_EQ(mode.mode().height, 256);
    EXPECT_EQ(mode.mode().pixel_format, VexelPixelFormat::Rgb24);
    ASSERT_EQ(ClearBackBuffer(0, 0xFFFFFF), 1);

    // 512 x 256 doubled is 1024 x 512, centred: bars of 128 rows above and below.
    ScreenShot shot;
    ASSERT_TRUE(ShowAndRead(0, shot, 0xFFFFFF, 10, 128));
    EXPECT_EQ(shot.At(10, 127), 0u);
    EXPECT_EQ(shot.At(1023, 639), 0xFFFFFFu);
    EXPECT_EQ(shot.At(10, 640), 0u);

    // Mode pixel (256, 128) is desktop pixels 512 to 513 across, 384 to 385 down.
    ASSERT_TRUE(DisplayCursorAccess().SetCursorPosition(256, 128));
    std::string location;
    ASSERT_TRUE(RunWithDisplay({"xdotool", "getmouselocation"}, display_, &location));
    EXPECT_EQ(location.rfind("x:513 y:385 ", 0), 0u) << location;
    int x = 0;
    int y = 0;
    ASSERT_TRUE(DisplayCursorAccess().GetCursorPosition(x, y));
    EXPECT_EQ(x, 256);
    EXPECT_EQ(y, 128);
    mode.Release();
}

TEST_F(SdlScreenTest, WindowManagerCloseRequestArrivesAsEscape) {
    int bpp = 8;
    testing::internal::CaptureStdout();
    VideoMode mode(log_, 320, 240, bpp, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mode.mode().pixel_format, VexelPixelFormat::Grey8);
    ASSERT_EQ(InitKeyboard(), 1);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    ASSERT_EQ(FlipPages(0), 1);  // the picture goes on after the request
    int key = 0;
    ASSERT_EQ(ReadKey(&key), 1);
    EXPECT_EQ(key, 0x01);
    ASSERT_EQ(ReadKey(&key), 1);
    EXPECT_EQ(key, -1);
    ASSERT_EQ(ReleaseKeyboard(), 1);
    mode.Release();
}

}  // namespace
}  // namespace lumora
