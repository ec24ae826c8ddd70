#pragma once

#include <cstdint>
#include <vector>

#include <SDL.h>

#include "display/backend.h"

namespace lumora {

// A real screen through SDL2. A mode whose width x height the display offers is an exclusive
// full-screen mode; any other is a desktop-sized full-screen window showing the mode's pixels
// scaled to fit, aspect kept, with black bars. Presents wait for the vertical blank where the
// renderer can. A window manager's close request arrives as an Escape press and release.
class SdlBackend : public DisplayBackend {
public:
    SdlBackend() = default;
    ~SdlBackend() override;
    SdlBackend(const SdlBackend&) = delete;
    SdlBackend& operator=(const SdlBackend&) = delete;

    const char* Name() const override { return "sdl"; }
    bool Start() override;
    bool ListScreens(std::vector<ScreenDescription>& screens) override;
    bool OpenScreen(int screen) override;
    bool SetMode(int screen, int width, int height, int bits_per_pixel, int refresh_rate,
                 ScreenModeResult& result) override;
    bool SetGreyPalette(int screen, const std::uint8_t (&levels)[256]) override;
    bool Present(int screen, const DisplaySurface& back_buffer) override;
    bool PresentWaitsForRefresh() const override;
    std::uint8_t* BackBufferMemory(int screen, int pitch) override;
    bool RestoreMode(int screen) override;

    void PumpEvents() override;
    bool NextKeyEvent(int& code, bool& down) override;
    void DiscardKeyEvents() override;

    void* LoadCrosshairCursor() override;
    void* SetCursorShape(void* cursor) override;
    void FreeCursorShape(void* cursor) override;
    void ShowCursor(bool visible) override;
    void ShowErrorBox(const char* caption, const char* message) override;

    bool GetCursorPosition(int& x, int& y) override;
    bool SetCursorPosition(int x, int y) override;

private:
    // The one window of the screen in a mode.
    struct ModeWindow {
        int screen = -1;
        SDL_Window* window = nullptr;
        SDL_Renderer* renderer = nullptr;
        SDL_Texture* texture = nullptr;
        int width = 0;
        int height = 0;
        // VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
        VexelPixelFormat format = VexelPixelFormat::Other;
        std::uint32_t grey[256] = {};
        std::vector<std::uint32_t> expanded;  // an 8-bit frame in 32-bit greys, for the texture
        // The texture's memory while it is locked for drawing the next frame into it directly.
        std::uint8_t* locked = nullptr;
        bool direct_refused = false;  // the texture's rows are not the layer's: draw, then copy
    };

    void CloseWindow();
    void UnlockTexture();
    void HandleWindowEvents();
    // The mode's picture inside the window, in window coordinates.
    SDL_Rect PictureRect() const;

    bool started_ = false;
    ModeWindow mode_;
    int pending_escapes_ = 0;  // close requests not yet handed out as Escape presses
    bool escape_down_next_ = true;
};

}  // namespace lumora
