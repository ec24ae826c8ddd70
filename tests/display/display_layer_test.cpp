/*
 * Exercises the display layer's C-style entry points over in-memory headless screens, checking
 * both the 1 or 0 each call returns and the text GetDisplayError leaves behind. The fixture tests
 * reset the layer through HeadlessTest, then enumerate, initialise a controller, set a mode, and
 * draw, flip or query in that order. The tests rely on the error text being sticky: a failure sets
 * it, and a later success does not clear it. Null-argument refusals leave it untouched, so several
 * tests plant a known text first and check that it survives. Presented frames are read back from
 * the backend byte by byte to verify pixels. The last test drives backend choice from environment
 * variables and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/backend_choice.h"
#include "display/device_context.h"
#include "display/error_box.h"
#include "tests/display/headless_fixture.h"

namespace lumora {
namespace {

// Adds nothing to HeadlessTest; the display tests get its fresh-layer setup and teardown under
// their own name.
class DisplayLayerTest : public HeadlessTest {};

// Seventeen screens are offered, but the count is capped at sixteen rather than enumeration
// failing: index 15 is the last valid one and 16 is refused as an invalid device number.
TEST_F(DisplayLayerTest, SeventeenScreensAreListedAsSixteen) {
    std::vector<ScreenDescription> screens;
    // Screens are laid side by side, with screen i starting at x = 1920 * i, so the seventeenth
    // would begin at 30720.
    for (int i = 0; i < 17; ++i) screens.push_back({"drv", "screen " + std::to_string(i), 1920 * i, 0, 1920, 1080});
    UseScreens(screens);
    // Right after a fresh reset, before any call has failed, the text reads "No error".
    EXPECT_STREQ(GetDisplayError(), "No error");
    ASSERT_EQ(EnumerateDisplayDevices(), 1);
    EXPECT_EQ(GetDisplayDeviceCount(), 16);
    EXPECT_EQ(InitDisplayDevice(15), 1);
    EXPECT_EQ(InitDisplayDevice(16), 0);
    EXPECT_STREQ(GetDisplayError(), "Invalid device number");
}

// A second enumeration appends instead of replacing, so one screen yields two entries.
// SetVideoMode through entry 1 is seen on the backend's screen 0, which shows that both entries
// drive the same screen.
TEST_F(DisplayLayerTest, EnumeratingAgainAddsTheScreensAgain) {
    HeadlessBackend& screen = UseDefaultScreen();
    ASSERT_EQ(EnumerateDisplayDevices(), 1);
    ASSERT_EQ(EnumerateDisplayDevices(), 1);
    EXPECT_EQ(GetDisplayDeviceCount(), 2);
    // The second entry is the same screen.
    ASSERT_EQ(InitDisplayDevice(1), 1);
    // VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
    DisplayMode mode{16, 16, 0, 32, VexelPixelFormat::Xbgr32, 0};
    ASSERT_EQ(SetVideoMode(1, &mode, 2), 1);
    EXPECT_TRUE(screen.in_mode(0));
}

// Index -1 and index 2, one past the two screens, fail with "Invalid device number" for both init
// and check. Index 1 is enumerated but not initialised, and each listed operation on it must fail.
TEST_F(DisplayLayerTest, InvalidAndUninitialisedIndicesAreRefusedWithTheirTexts) {
    UseScreens({HeadlessBackend::DefaultScreen(), {"drv", "second", 1920, 0, 1280, 1024}});
    ASSERT_EQ(EnumerateDisplayDevices(), 1);
    for (int index : {-1, 2}) {
        EXPECT_EQ(InitDisplayDevice(index), 0);
        EXPECT_STREQ(GetDisplayError(), "Invalid device number");
        EXPECT_EQ(CheckDisplayDevice(index), 0);
        EXPECT_STREQ(GetDisplayError(), "Invalid device number");
    }
    // Every operation on an enumerated controller that is not initialised.
    DisplayMode mode{640, 480, 0, 32, VexelPixelFormat::Grey8, 0};
    std::uint8_t pixels[16] = {};
    DisplaySurface* surface = nullptr;
    DeviceContext* context = nullptr;
    int x = 0;
    int y = 0;
    // Braced initialisation evaluates the nine calls left to right, so the text compared
    // afterwards is the one left by the last call, GetBackBufferDC. GetDisplayDeviceInfo counts as
    // failing when it returns null.
    const std::vector<int> results = {
        CheckDisplayDevice(1),
        GetDisplayDeviceInfo(1) != nullptr,
        GetMonitorOrigin(1, &x, &y),
        SetVideoMode(1, &mode, 2),
        RestoreVideoMode(1),
        ClearBackBuffer(1, 0),
        FlipPages(1),
        CreateOffscreenSurface(1, &surface, 2, 2, 8, VexelPixelFormat::Rgbx32, pixels),
        GetBackBufferDC(1, &context),
    };
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The index in the message names the offending call by its position in the list above.
        EXPECT_EQ(results[i], 0) << "operation " << i;
    }
    EXPECT_STREQ(GetDisplayError(), "The device has not been initialized");
    // Success never resets the text.
    EXPECT_EQ(InitDisplayDevice(1), 1);
    ASSERT_EQ(GetMonitorOrigin(1, &x, &y), 1);
    // Screen 1 was described at x 1920, y 0, so its origin comes back exactly as given.
    EXPECT_EQ(x, 1920);
    EXPECT_EQ(y, 0);
    // Two successful calls later, the not-initialised text is still there.
    EXPECT_STREQ(GetDisplayError(), "The device has not been initialized");
}

// A 300-character driver name is cut to 256 characters and a 260-character description to 250.
// Joined by ": ", the info string comes to 508 characters.
TEST_F(DisplayLayerTest, DeviceInfoCutsDriverNameAndDescription) {
    const std::string name(300, 'n');
    const std::string description(260, 'd');
    UseScreens({{name, description, 0, 0, 800, 600}});
    ASSERT_EQ(EnumerateDisplayDevices(), 1);
    ASSERT_EQ(InitDisplayDevice(0), 1);
    const char* info = GetDisplayDeviceInfo(0);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(std::string(info), std::string(256, 'n') + ": " + std::string(250, 'd'));
}

// Each call below gets a null pointer where one is needed, or a zero third argument to
// SetVideoMode. Each must return 0 without replacing the planted clear-surface text.
TEST_F(DisplayLayerTest, NullArgumentsFailWithoutText) {
    ReadyScreen();
    ClearBackBuffer(0, 0);  // no mode yet: leaves a known text behind
    ASSERT_STREQ(GetDisplayError(), "Could not clear surface");
    DisplayMode mode{640, 480, 0, 32, VexelPixelFormat::Grey8, 0};
    std::uint8_t pixels[16] = {};
    DisplaySurface* surface = nullptr;
    int x = 0;
    EXPECT_EQ(GetMonitorOrigin(0, nullptr, &x), 0);
    EXPECT_EQ(SetVideoMode(0, nullptr, 2), 0);
    EXPECT_EQ(SetVideoMode(0, &mode, 0), 0);
    EXPECT_EQ(CreateOffscreenSurface(0, &surface, 2, 2, 8, VexelPixelFormat::Rgbx32, nullptr), 0);
    EXPECT_EQ(CreateOffscreenSurface(0, nullptr, 2, 2, 8, VexelPixelFormat::Rgbx32, pixels), 0);
    EXPECT_EQ(ReleaseSurface(0, nullptr), 0);
    EXPECT_EQ(BlitToBackBuffer(0, nullptr, 0, 0, 2, 2), 0);
    EXPECT_EQ(GetBackBufferDC(0, nullptr), 0);
    EXPECT_EQ(ReleaseBackBufferDC(0, nullptr), 0);
    EXPECT_STREQ(GetDisplayError(), "Could not clear surface");
}

// One row of the mode table: the bits requested, the format and pitch the layer reports back, and
// whether the backend received a grey palette.
struct ModeCase {
    int bits;
    VexelPixelFormat format;
    int pitch;
    bool palette;
};

// Each request carries Xbgr32, pitch 0 and refresh 0, and SetVideoMode overwrites the struct with
// the mode actually set. The pitch becomes 640 times the bytes per pixel, giving 640, 1920 and
// 2560, and the refresh rate comes back as 60.
TEST_F(DisplayLayerTest, ModeIsReadBackAndOnlyEightBitModesGetTheGreyPalette) {
    const ModeCase cases[] = {
        {8, VexelPixelFormat::Grey8, 640, true},
        {24, VexelPixelFormat::Rgb24, 1920, false},
        {32, VexelPixelFormat::Rgbx32, 2560, false},
    };
    for (const ModeCase& c : cases) {
        // ReadyScreen resets the layer on every pass, so palette and present counts from the
        // previous case do not carry over.
        HeadlessBackend& screen = ReadyScreen();
        DisplayMode mode{640, 480, 0, c.bits, VexelPixelFormat::Xbgr32, 0};
        ASSERT_EQ(SetVideoMode(0, &mode, 2), 1) << c.bits;
        EXPECT_EQ(mode.width, 640);
        EXPECT_EQ(mode.height, 480);
        EXPECT_EQ(mode.pitch, c.pitch);
        EXPECT_EQ(mode.bits_per_pixel, c.bits);
        EXPECT_EQ(mode.pixel_format, c.format);
        EXPECT_EQ(mode.refresh_rate, 60);
        EXPECT_EQ(screen.has_grey_palette(0), c.palette) << c.bits;
        // Both buffers of the chain start black.
        EXPECT_EQ(screen.present_count(0), 2);
        // The presented frame carries the same pitch and format as the reported mode, so what the
        // caller is told matches what reached the screen.
        const DisplaySurface frame = screen.PresentedFrame(0);
        ASSERT_NE(frame.pixels, nullptr);
        EXPECT_EQ(frame.pitch, c.pitch);
        EXPECT_EQ(frame.format, c.format);
    }
}

// When the backend refuses, SetVideoMode returns 0 and leaves the caller's struct exactly as
// requested, pitch 1234 included.
TEST_F(DisplayLayerTest, RefusedModeKeepsTheRequestAndSaysSo) {
    HeadlessBackend& screen = ReadyScreen();
    screen.RefuseModes(true);
    DisplayMode mode{640, 480, 1234, 32, VexelPixelFormat::Xbgr32, 0};
    EXPECT_EQ(SetVideoMode(0, &mode, 2), 0);
    EXPECT_STREQ(GetDisplayError(), "Could not set display mode");
    EXPECT_EQ(mode.pitch, 1234);
    EXPECT_EQ(mode.pixel_format, VexelPixelFormat::Xbgr32);
    // A size no screen has is refused too, not allocated.
    screen.RefuseModes(false);
    // At 4 bytes a pixel, 2^30 by 2^30 would need 2^62 bytes. It must fail with the mode text.
    DisplayMode huge{1 << 30, 1 << 30, 0, 32, VexelPixelFormat::Xbgr32, 0};
    EXPECT_EQ(SetVideoMode(0, &huge, 2), 0);
    EXPECT_STREQ(GetDisplayError(), "Could not set display mode");
    // Drawing needs a mode.
    EXPECT_EQ(FlipPages(0), 0);
    EXPECT_STREQ(GetDisplayError(), "Could not flip pages");
}

// The Other format is refused with "Could not create surface" while Rgbx32 succeeds. The created
// surface points at the caller's own pixel array.
TEST_F(DisplayLayerTest, OffscreenSurfaceOfCodeSevenIsRefused) {
    ReadyScreen();
    std::uint8_t pixels[64] = {};
    DisplaySurface* surface = nullptr;
    EXPECT_EQ(CreateOffscreenSurface(0, &surface, 2, 2, 8, VexelPixelFormat::Other, pixels), 0);
    EXPECT_STREQ(GetDisplayError(), "Could not create surface");
    ASSERT_EQ(CreateOffscreenSurface(0, &surface, 2, 2, 8, VexelPixelFormat::Rgbx32, pixels), 1);
    EXPECT_EQ(surface->pixels, pixels);
    EXPECT_EQ(ReleaseSurface(0, surface), 1);
}

// The 8 x 6 back buffer is cleared to 9 in every byte, and the 2 x 2 source is stretched into the
// 4 x 4 rectangle at (2,1). Each source pixel therefore covers a 2 x 2 block; source pixel 2, for
// example, fills columns 4 and 5 of rows 1 and 2.
TEST_F(DisplayLayerTest, BlitStretchesTheWholeSourceIntoTheRectangle) {
    HeadlessBackend& screen = ReadyScreen();
    DisplayMode mode{8, 6, 0, 32, VexelPixelFormat::Xbgr32, 0};
    ASSERT_EQ(SetVideoMode(0, &mode, 2), 1);
    // A 2 x 2 source whose pixels are 1, 2 / 3, 4 in the red byte.
    std::uint8_t pixels[16] = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4, 0, 0, 0};
    DisplaySurface* surface = nullptr;
    ASSERT_EQ(CreateOffscreenSurface(0, &surface, 2, 2, 8, VexelPixelFormat::Rgbx32, pixels), 1);
    ASSERT_EQ(ClearBackBuffer(0, 0x00090909), 1);
    ASSERT_EQ(BlitToBackBuffer(0, surface, 2, 1, 4, 4), 1);
    ASSERT_EQ(FlipPages(0), 1);
    const DisplaySurface frame = screen.PresentedFrame(0);
    const char* expected[6] = {"99999999", "99112299", "99112299", "99334499", "99334499", "99999999"};
    for (int y = 0; y < 6; ++y) {
        std::string row;
        // Byte 0 of each four-byte pixel is shown as a digit, and the row offset uses the frame's
        // pitch in bytes.
        for (int x = 0; x < 8; ++x) row += static_cast<char>('0' + frame.pixels[y * frame.pitch + x * 4]);
        EXPECT_EQ(row, expected[y]) << "row " << y;
    }
    // A rectangle reaching past the edge is cut off; another layout is refused.
    EXPECT_EQ(BlitToBackBuffer(0, surface, 6, 4, 4, 4), 1);
    DisplaySurface* grey = nullptr;
    // The Grey8 surface itself is created, but blitting it onto the 32-bit back buffer fails.
    ASSERT_EQ(CreateOffscreenSurface(0, &grey, 2, 2, 4, VexelPixelFormat::Grey8, pixels), 1);
    EXPECT_EQ(BlitToBackBuffer(0, grey, 0, 0, 2, 2), 0);
    EXPECT_STREQ(GetDisplayError(), "Could not blit surface");
    ReleaseSurface(0, grey);
    ReleaseSurface(0, surface);
}

// The back buffer is cleared to 1, the region is filled with 5, and everything outside the
// rectangle is cleared to 9. A 1 left on screen marks part of the rectangle that lay on screen but
// got no region, as in case (4,3) 3x2, where columns 4 and 5 of rows 3 and 4 stay 1.
TEST_F(DisplayLayerTest, PictureDrawnInPlaceWithOnlyItsBorderCleared) {
    HeadlessBackend& screen = ReadyScreen();
    DisplayMode mode{6, 5, 0, 32, VexelPixelFormat::Xbgr32, 0};
    ASSERT_EQ(SetVideoMode(0, &mode, 1), 1);
    // Renders the presented frame as digits from byte 0 of each pixel, ending each row with a
    // slash.
    const auto rows = [&] {
        const DisplaySurface frame = screen.PresentedFrame(0);
        std::string text;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) text += static_cast<char>('0' + frame.pixels[y * frame.pitch + x * 4]);
            text += '/';
        }
        return text;
    };
    struct Case {
        int x, y, width, height;
        bool region;
        const char* expected;  // after the picture is filled with 5 and the rest cleared to 9
    } cases[] = {
        {2, 1, 3, 2, true, "999999/995559/995559/999999/999999/"},
        {0, 0, 6, 5, true, "555555/555555/555555/555555/555555/"},
        {0, 4, 6, 1, true, "999999/999999/999999/999999/555555/"},
        // Past an edge: no region to draw into, but the border is still cleared around the part on screen.
        {4, 3, 3, 2, false, "999999/999999/999999/999911/999911/"},
        {-1, 0, 2, 5, false, "199999/199999/199999/199999/199999/"},
        // Wholly off the screen or empty: everything is border.
        {6, 0, 2, 2, false, "999999/999999/999999/999999/999999/"},
        {1, 1, 0, 3, false, "999999/999999/999999/999999/999999/"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ClearBackBuffer(0, 0x01010101), 1);
        DisplaySurface region;
        // A region is handed out only for a non-empty rectangle lying wholly on screen; one
        // touching the bottom edge, such as (0,4) 6x1, still qualifies.
        ASSERT_EQ(GetBackBufferRegion(0, c.x, c.y, c.width, c.height, &region), c.region ? 1 : 0) << c.expected;
        if (c.region) {
            EXPECT_EQ(region.width, c.width);
            EXPECT_EQ(region.height, c.height);
            FillSurface(region, 0x05050505);
        }
        // ClearBackBufferOutside succeeds in every case, including off-screen and empty
        // rectangles, where the whole screen is border.
        ASSERT_EQ(ClearBackBufferOutside(0, 0x09090909, c.x, c.y, c.width, c.height), 1);
        ASSERT_EQ(FlipPages(0), 1);
        EXPECT_EQ(rows(), c.expected) << c.x << "," << c.y << " " << c.width << "x" << c.height;
    }
    EXPECT_STREQ(GetDisplayError(), "No error");  // a refused region leaves no text
}

// Only one context is out at a time. A second request fails, releasing a context never handed out
// fails, and releasing the same one twice fails the second time.
TEST_F(DisplayLayerTest, DeviceContextIsHandedOutOnceAtATime) {
    ReadyScreen();
    DisplayMode mode{64, 32, 0, 24, VexelPixelFormat::Bgr24, 0};
    ASSERT_EQ(SetVideoMode(0, &mode, 2), 1);
    DeviceContext* context = nullptr;
    ASSERT_EQ(GetBackBufferDC(0, &context), 1);
    DeviceContext* second = nullptr;
    EXPECT_EQ(GetBackBufferDC(0, &second), 0);
    EXPECT_STREQ(GetDisplayError(), "Could not get DC");
    // A default-constructed context that never came from GetBackBufferDC, so the layer has to tell
    // it apart from the one it handed out.
    DeviceContext stranger;
    EXPECT_EQ(ReleaseBackBufferDC(0, &stranger), 0);
    EXPECT_STREQ(GetDisplayError(), "Could not release DC");
    EXPECT_EQ(ReleaseBackBufferDC(0, context), 1);
    EXPECT_EQ(ReleaseBackBufferDC(0, context), 0);
}

// After RestoreVideoMode the backend screen leaves the mode, and drawing calls such as
// ClearBackBuffer fail again.
TEST_F(DisplayLayerTest, RestoreGivesTheScreenBack) {
    HeadlessBackend& screen = ReadyScreen();
    DisplayMode mode{64, 32, 0, 32, VexelPixelFormat::Xbgr32, 0};
    ASSERT_EQ(SetVideoMode(0, &mode, 2), 1);
    EXPECT_TRUE(screen.in_mode(0));
    ASSERT_EQ(RestoreVideoMode(0), 1);
    EXPECT_FALSE(screen.in_mode(0));
    EXPECT_EQ(ClearBackBuffer(0, 0), 0);
}

// The test passes only if ShowErrorBox returns, so on the headless display it must not block.
TEST_F(DisplayLayerTest, ErrorBoxIsNotShownOnTheHeadlessDisplay) {
    ReadyScreen();
    ShowErrorBox("Could not set display mode");  // would wait for a click if it were shown
}

// The choice the first enumeration makes, and the console line that goes with it; the quiet form
// used for the error box must choose alike and print nothing.
TEST(DisplayBackendChoice, FollowsLumoraDisplayThenTheSessionsDisplay) {
    // LUMORA_DISPLAY decides when it is set and non-empty. Otherwise a non-empty DISPLAY or
    // WAYLAND_DISPLAY selects sdl, and with both unset or empty the choice is headless with a
    // console line. An unknown LUMORA_DISPLAY gives no backend and its own line.
    struct Case {
        const char* lumora_display;
        const char* display;
        const char* wayland_display;
        const char* chosen;  // null: none
        // The exact stdout expected from ChooseDisplayBackend; an empty string means it prints
        // nothing.
        const char* line;
    };
    const Case cases[] = {
        {"sdl", nullptr, nullptr, "sdl", ""},
        {"headless", ":0", nullptr, "headless", ""},
        {"", nullptr, "wayland-0", "sdl", ""},
        {nullptr, ":5", nullptr, "sdl", ""},
        {nullptr, "", "", "headless",
         "No display found (DISPLAY and WAYLAND_DISPLAY are unset): using the headless display\n"},
        {"x11", ":0", nullptr, nullptr, "LUMORA_DISPLAY is \"x11\"; it must be sdl or headless\n"},
    };
    // The three variables are saved here and restored after the cases. Null in a case means unset,
    // which differs from an empty string.
    const char* names[] = {"LUMORA_DISPLAY", "DISPLAY", "WAYLAND_DISPLAY"};
    std::string saved[3];
    bool was_set[3];
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(names[i]);
        was_set[i] = value != nullptr;
        if (was_set[i]) saved[i] = value;
    }
    for (const Case& c : cases) {
        const char* values[] = {c.lumora_display, c.display, c.wayland_display};
        for (int i = 0; i < 3; ++i) {
            if (values[i] != nullptr) {
                ::setenv(names[i], values[i], 1);
            } else {
                ::unsetenv(names[i]);
            }
        }
        // Output is captured around each call separately, so the loud and quiet forms are judged
        // apart.
        testing::internal::CaptureStdout();
        const std::unique_ptr<DisplayBackend> backend = ChooseDisplayBackend();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.chosen;
        testing::internal::CaptureStdout();
        const std::unique_ptr<DisplayBackend> quiet = ChooseDisplayBackendQuietly();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.chosen;
        // When no backend is chosen, both forms must return null, and the name checks are skipped.
        if (c.chosen == nullptr) {
            EXPECT_EQ(backend, nullptr);
            EXPECT_EQ(quiet, nullptr);
            continue;
        }
        ASSERT_NE(backend, nullptr) << c.chosen;
        ASSERT_NE(quiet, nullptr) << c.chosen;
        EXPECT_STREQ(backend->Name(), c.chosen);
        EXPECT_STREQ(quiet->Name(), c.chosen);
    }
    for (int i = 0; i < 3; ++i) {
        if (was_set[i]) {
            ::setenv(names[i], saved[i].c_str(), 1);
        } else {
            ::unsetenv(names[i]);
        }
    }
}

}  // namespace
}  // namespace lumora
