// The sdl backend on a real X server: a private Xvfb started for this test, the screen read back
// with xwd, a key sent with xdotool.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <SDL.h>

#include "base/log_file.h"
#include "display/colour_converter.h"
#include "display/cursor_guard.h"
#include "display/display.h"
#include "display/keyboard_input.h"
#include "display/offscreen_surface.h"
#include "display/text_overlay.h"
#include "display/video_mode.h"

namespace lumora {
namespace {

// The size Xvfb is started with; the screenshot width and the bar positions below are checked
// against it.
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

// True when some folder on PATH holds an executable file with this name. Folders are split at ':'
// and empty entries are skipped. An unset PATH falls back to /usr/bin:/bin. The loop runs while
// start is at most the length, so the last folder is checked even when there is no trailing ':'.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = folders.find(':', start);
        const std::string folder = folders.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0) return true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

// Runs a program (no shell) and keeps its standard output; false when it fails.
bool RunProgram(const std::vector<std::string>& arguments, std::string* output = nullptr) {
    int out[2];
    if (::pipe(out) != 0) return false;
    // The child points its standard output at the pipe and execs the program, searched on PATH. If
    // exec fails it exits with 127, which the parent reports as false. Standard error is not
    // redirected.
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        std::vector<char*> argv;
        // execvp needs a null-terminated array; the c_str pointers stay valid because arguments
        // outlives the call.
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent closed its write end, so read sees end of file once the child is done. All output
    // is read before waitpid, so a child that writes more than the pipe holds is never left
    // blocked.
    std::string text;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (output != nullptr) *output = text;
    // Only a normal exit with status 0 counts as success; death by a signal is a failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The root window as an xwd dump gives it: pixels as 0xRRGGBB.
struct ScreenShot {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Reads four bytes at offset as a big-endian value, the way the xwd header stores its fields:
// bytes 12 34 56 78 give 0x12345678. The caller keeps offset + 4 within data.
std::uint32_t BigEndian(const std::string& data, std::size_t offset) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[offset + 3]));
}

// Counts the zero bits below the mask's lowest set bit, which is the shift that moves the channel
// down to bit 0. For example, 0x00FF0000 gives 16 and a zero mask gives 0.
int Shift(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Decodes an xwd dump of the root window into 0xRRGGBB pixels. Returns false when xwd fails, the
// dump is shorter than a header, pixels are not three or four bytes, or rows are missing; shot is
// written only after all of these checks pass.
bool TakeScreenShot(const std::string& display, ScreenShot& shot) {
    std::string dump;
    if (!RunProgram({"xwd", "-root", "-silent", "-display", display}, &dump) || dump.size() < 100) return false;
    const std::uint32_t header_size = BigEndian(dump, 0);
    const std::uint32_t width = BigEndian(dump, 16);
    const std::uint32_t height = BigEndian(dump, 20);
    const std::uint32_t byte_order = BigEndian(dump, 28);
    const std::uint32_t bits_per_pixel = BigEndian(dump, 44);
    const std::uint32_t bytes_per_line = BigEndian(dump, 48);
    const std::uint32_t red_mask = BigEndian(dump, 56);
    const std::uint32_t green_mask = BigEndian(dump, 60);
    const std::uint32_t blue_mask = BigEndian(dump, 64);
    const std::uint32_t colours = BigEndian(dump, 76);
    // xwd may label 32-bit pixels with the depth (24); the row length tells.
    const std::uint32_t pixel_bytes = width > 0 ? bytes_per_line / width : 0;
    if (bits_per_pixel < 24 || pixel_bytes < 3 || pixel_bytes > 4) return false;
    // Pixel data follows the header and the colormap, whose entries take 12 bytes each in the xwd
    // format.
    const std::size_t start = header_size + static_cast<std::size_t>(colours) * 12;
    if (dump.size() < start + static_cast<std::size_t>(bytes_per_line) * height) return false;
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    shot.pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::size_t at = start + static_cast<std::size_t>(y) * bytes_per_line + x * pixel_bytes;
            std::uint32_t value = 0;
            for (std::uint32_t k = 0; k < pixel_bytes; ++k) {
                const std::uint32_t byte = static_cast<unsigned char>(dump[at + k]);
                // byte_order 0: least significant byte first.
                value |= byte_order == 0 ? byte << (8 * k) : byte << (8 * (pixel_bytes - 1 - k));
            }
            // With a red mask of 0x00FF0000 and a value of 0x00112233, red is 0x11; the three
            // channels are then repacked as red, green, blue from high to low.
            const std::uint32_t red = (value & red_mask) >> Shift(red_mask);
            const std::uint32_t green = (value & green_mask) >> Shift(green_mask);
            const std::uint32_t blue = (value & blue_mask) >> Shift(blue_mask);
            shot.pixels[static_cast<std::size_t>(y) * width + x] = (red << 16) | (green << 8) | blue;
        }
    }
    return true;
}

class SdlScreenTest : public ::testing::Test {
protected:
    // Starts one Xvfb for the whole suite and points DISPLAY and LUMORA_DISPLAY at it. When a tool
    // is missing or no display number arrives, display_ stays empty and SetUp skips every test.
    static void SetUpTestSuite() {
        if (!OnPath("Xvfb") || !OnPath("xwd") || !OnPath("xdotool")) return;
        int ready[2];
        if (::pipe(ready) != 0) return;
        // With -displayfd, Xvfb writes its display number to the pipe's write end. The child's
        // output goes to /dev/null so it stays out of the tests' captured standard output.
        server_ = ::fork();
        if (server_ == 0) {
            ::close(ready[0]);
            const int devnull = ::open("/dev/null", O_RDWR);
            ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
            const std::string fd = std::to_string(ready[1]);
            const std::string screen = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
            ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                     "-noreset", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ready[1]);
        // Xvfb writes its display number once it accepts clients.
        std::string number;
        // Each byte gets up to 30 seconds. The number ends at a newline, at end of file or on a
        // read error; a timeout before any digit leaves it empty.
        pollfd wait{ready[0], POLLIN, 0};
        while (::poll(&wait, 1, 30000) > 0) {
            char c;
            if (::read(ready[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        ::close(ready[0]);
        if (number.empty()) return;
        display_ = ":" + number;
        ::setenv("DISPLAY", display_.c_str(), 1);
        ::setenv("LUMORA_DISPLAY", "sdl", 1);
    }

    // The display layer is reset while the X server still runs; then Xvfb gets SIGTERM and is
    // reaped. server_ is -1 when no server was forked.
    static void TearDownTestSuite() {
        ResetDisplayLayer(nullptr);
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
            server_ = -1;
        }
    }

    void SetUp() override {
        if (display_.empty()) GTEST_SKIP() << "Xvfb, xwd or xdotool is missing, or Xvfb did not start";
        ResetDisplayLayer(nullptr);  // the next enumeration picks sdl from LUMORA_DISPLAY
    }

    // Runs even after a failed assertion, so a grabbed keyboard is released; the result is ignored
    // because a test may never have taken the keyboard.
    void TearDown() override {
        ReleaseKeyboard();
        ResetDisplayLayer(nullptr);
    }

    // Flips until the screen shows what was drawn (the X server may lag a present behind).
    static bool ShowAndRead(int controller, ScreenShot& shot, std::uint32_t expected_at_origin_of_probe, int probe_x,
                            int probe_y) {
        // Up to 50 tries 20 ms apart, about one second. Each try presents again, and a failed flip
        // ends the wait at once. Only the probe pixel is compared; the caller checks the rest of
        // shot.
        for (int attempt = 0; attempt < 50; ++attempt) {
            if (!FlipPages(controller)) return false;
            if (TakeScreenShot(display_, shot) && shot.At(probe_x, probe_y) == expected_at_origin_of_probe) return true;
            ::usleep(20000);
        }
        return false;
    }

    static inline pid_t server_ = -1;
    static inline std::string display_;
    LogFile log_;
};

TEST_F(SdlScreenTest, ConvertedFrameStretchedWithOverlayAndAnEscapeKey) {
    int bpp = 32;
    testing::internal::CaptureStdout();
    // Standard output is captured so the mode's progress message can be checked for the requested
    // size and for the absence of a failure line.
    VideoMode mode(log_, kScreenWidth, kScreenHeight, bpp, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Setting video mode to 1024 x 768 x 32 bpp...\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("Failed."), std::string::npos) << printed;
    EXPECT_EQ(mode.mode().pixel_format, VexelPixelFormat::Rgbx32);
    EXPECT_EQ(mode.mode().pitch, kScreenWidth * 4);

    // A 4 x 2 frame: its left 2 x 2 block (177, 0, 0), its right one (0, 255, 0).
    OffscreenSurface surface(0, 4, 2, mode.mode().bits_per_pixel, mode.mode().pixel_format);
    const std::uint8_t y[8] = {0, 0, 128, 128, 0, 0, 128, 128};
    const std::uint8_t u[2] = {128, 0};
    const std::uint8_t v[2] = {255, 0};
    // The 4 x 2 luma plane, with one chroma pair for each 2 x 2 block, is converted straight into
    // the surface at 4 bytes a pixel.
    ColourConverter(surface.pixels(), 4, 2, surface.pitch(), y, u, v, PixelFormatBits(mode.mode().pixel_format) / 8, 0);
    CursorGuard cursor(1);
    ASSERT_EQ(ClearBackBuffer(0, 0), 1);
    // Stretching 4 x 2 to 400 x 200 at (100, 100) makes each source pixel a 100 x 100 square. Red
    // then covers x 100 to 299 and green covers 300 to 499, both on rows 100 to 299.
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
    // One pixel past each edge of the stretched frame is still the black left by ClearBackBuffer.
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
    // With no key pressed, ReadKey still returns 1 and reports -1.
    ASSERT_EQ(ReadKey(&key), 1);
    EXPECT_EQ(key, -1);
    ASSERT_TRUE(RunProgram({"xdotool", "key", "Escape"}));
    int pressed = -1;
    // Polls up to 500 times 10 ms apart, about five seconds, until xdotool's key arrives; Escape
    // reads as 0x01.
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

TEST_F(SdlScreenTest, ModeTheScreenLacksIsScaledWithBlackBars) {
    int bpp = 24;
    testing::internal::CaptureStdout();
    VideoMode mode(log_, 512, 256, bpp, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(mode.mode().width, 512);
    EXPECT_EQ(mode.mode().height, 256);
    EXPECT_EQ(mode.mode().pixel_format, VexelPixelFormat::Rgb24);
    // The whole 512 x 256 mode is cleared to white so the scaled area stands out from the black
    // bars.
    ASSERT_EQ(ClearBackBuffer(0, 0xFFFFFF), 1);

    // 512 x 256 doubled is 1024 x 512, centred: bars of 128 rows above and below.
    ScreenShot shot;
    ASSERT_TRUE(ShowAndRead(0, shot, 0xFFFFFF, 10, 128));
    EXPECT_EQ(shot.At(10, 127), 0u);
    // The bottom-right pixel of the scaled area is row 128 + 512 - 1 = 639, column 1023.
    EXPECT_EQ(shot.At(1023, 639), 0xFFFFFFu);
    EXPECT_EQ(shot.At(10, 640), 0u);

    // Mode pixel (256, 128) is desktop pixels 512 to 513 across, 384 to 385 down.
    ASSERT_TRUE(DisplayCursorAccess().SetCursorPosition(256, 128));
    std::string location;
    ASSERT_TRUE(RunProgram({"xdotool", "getmouselocation"}, &location));
    // rfind at position 0 checks that the reply starts with these coordinates: the pointer lands
    // on the second desktop pixel of each pair.
    EXPECT_EQ(location.rfind("x:513 y:385 ", 0), 0u) << location;
    int x = 0;
    int y = 0;
    // Reading back removes the bar and the scale: (513 / 2, (385 - 128) / 2) gives (256, 128).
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
    // The close request goes straight into SDL's event queue, as a window manager's request would
    // arrive.
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    ASSERT_EQ(FlipPages(0), 1);  // the picture goes on after the request
    int key = 0;
    // The request is read once as 0x01, after which the queue is empty again and ReadKey reports
    // -1.
    ASSERT_EQ(ReadKey(&key), 1);
    EXPECT_EQ(key, 0x01);
    ASSERT_EQ(ReadKey(&key), 1);
    EXPECT_EQ(key, -1);
    ASSERT_EQ(ReleaseKeyboard(), 1);
    mode.Release();
}

}  // namespace
}  // namespace lumora
