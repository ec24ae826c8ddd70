#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "display/backend.h"

namespace lumora {

// Screens in memory: batch rendering without a display, and tests. Every mode of 8, 24 or 32 bits
// is granted unless modes are refused; each flip keeps a copy of the presented frame. Tests feed
// key events and move the virtual cursor.
class HeadlessBackend : public DisplayBackend {
public:
    // One 1920 x 1080 screen at (0, 0).
    HeadlessBackend();
    explicit HeadlessBackend(std::vector<ScreenDescription> screens);

    static ScreenDescription DefaultScreen();

    // Controls for tests.
    void RefuseModes(bool refuse) { refuse_modes_ = refuse; }
    int mode_requests() const { return mode_requests_; }
    // The last frame presented on a screen (pixels null before the first flip).
    DisplaySurface PresentedFrame(int screen) const;
    int present_count(int screen) const { return screens_.at(screen).presents; }
    bool has_grey_palette(int screen) const { return screens_.at(screen).grey_palette; }
    bool in_mode(int screen) const { return screens_.at(screen).in_mode; }
    void FeedKey(int code, bool down) { pending_keys_.push_back({code, down}); }
    bool cursor_visible() const { return cursor_visible_; }
    int show_cursor_calls() const { return show_cursor_calls_; }
    bool crosshair_shown() const { return current_cursor_ == &crosshair_; }
    void MakeCrosshairUnavailable() { crosshair_available_ = false; }

    const char* Name() const override { return "headless"; }
    bool Start() override { return true; }
    bool ListScreens(std::vector<ScreenDescription>& screens) override;
    bool OpenScreen(int screen) override;
    bool SetMode(int screen, int width, int height, int bits_per_pixel, int refresh_rate,
                 ScreenModeResult& result) override;
    bool SetGreyPalette(int screen, const std::uint8_t (&levels)[256]) override;
    bool Present(int screen, const DisplaySurface& back_buffer) override;
    bool PresentWaitsForRefresh() const override { return false; }
    // The layer's own back buffer is the one tests read back.
    std::uint8_t* BackBufferMemory(int, int) override { return nullptr; }
    bool RestoreMode(int screen) override;

    void PumpEvents() override {}
    bool NextKeyEvent(int& code, bool& down) override;
    void DiscardKeyEvents() override { pending_keys_.clear(); }

    void* LoadCrosshairCursor() override { return crosshair_available_ ? &crosshair_ : nullptr; }
    void* SetCursorShape(void* cursor) override;
    void FreeCursorShape(void*) override {}
    void ShowCursor(bool visible) override;
    // In-memory screens have no one watching: the console line is the whole report.
    void ShowErrorBox(const char*, const char*) override {}

    bool GetCursorPosition(int& x, int& y) override;
    bool SetCursorPosition(int x, int y) override;

private:
    struct Screen {
        ScreenDescription description;
        bool in_mode = false;
        bool grey_palette = false;
        int presents = 0;
        DisplaySurface presented;
        std::vector<std::uint8_t> presented_pixels;
    };
    struct KeyEvent {
        int code;
        bool down;
    };

    std::vector<Screen> screens_;
    bool refuse_modes_ = false;
    int mode_requests_ = 0;
    std::deque<KeyEvent> pending_keys_;
    int cursor_x_ = 0;
    int cursor_y_ = 0;
    bool cursor_visible_ = true;
    int show_cursor_calls_ = 0;
    int arrow_ = 0;
    int crosshair_ = 0;
    bool crosshair_available_ = true;
    void* current_cursor_ = &arrow_;
};

}  // namespace lumora
