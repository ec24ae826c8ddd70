/*
 * Drives a real screen through SDL2 video. Start brings the video subsystem up once. SetMode
 * builds one window, renderer and streaming texture in mode_, replacing any earlier mode, and
 * CloseWindow takes them all down again. Each frame reaches the texture by one of three routes: it
 * was drawn straight into the locked texture handed out by BackBufferMemory, it is widened through
 * the grey table, or it is copied. Present then draws the texture letterboxed and presents it.
 * NextKeyEvent hands out window close requests, counted in pending_escapes_, before the queued SDL
 * key events, which it turns into set-1 codes. The cursor functions convert between mode pixels
 * placed on the display and window pixels.
 */
#include "display/sdl/sdl_backend.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <new>

#include "display/sdl/scan_codes.h"
#include "display/sdl/sdl_backend_maker.h"
#include "display/sdl/x11_connection_loss.h"
#include "display/sdl/x11_pointer.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL opens a D-Bus connection that libdbus frees only when the program shuts libdbus down, which
// SDL leaves to the program; the leak checker of a sanitized build is not to report it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
#endif

namespace lumora {

namespace {

// The make code of Escape, in the same numbering Set1MakeCode returns, so NextKeyEvent can report
// a close request as an ordinary key.
constexpr int kEscape = 0x01;

// The largest rectangle of the mode's aspect inside an area, centred.
SDL_Rect FitInside(int width, int height, int area_width, int area_height) {
    SDL_Rect rect{0, 0, area_width, area_height};
    // Cross-multiplying compares width/height with area_width/area_height without dividing, and in
    // 64 bits, so the products of two ints cannot overflow. A relatively wider mode keeps the full
    // width and loses height; a taller one keeps the full height. An equal aspect keeps the whole
    // area.
    const long long wide = static_cast<long long>(width) * area_height;
    const long long tall = static_cast<long long>(height) * area_width;
    if (wide > tall) {
        // Adding half the divisor rounds to nearest. A 1920x1080 mode in a 1920x1200 area gives h
        // = (1080*1920+960)/1920 = 1080 and y = (1200-1080)/2 = 60.
        rect.h = static_cast<int>((static_cast<long long>(height) * area_width + width / 2) / width);
        rect.y = (area_height - rect.h) / 2;
    } else if (wide < tall) {
        // An 800x600 mode in a 1920x1080 area gives w = (800*1080+300)/600 = 1440 and x =
        // (1920-1440)/2 = 240.
        rect.w = static_cast<int>((static_cast<long long>(width) * area_height + height / 2) / height);
        rect.x = (area_width - rect.w) / 2;
    }
    return rect;
}

// Rounds toward negative infinity, where C++ division truncates toward zero. For -3/2 the quotient
// is -1 and the remainder -1, whose sign differs from the divisor's, so the result becomes -2. The
// cursor mapping needs this so that positions just left of or above the picture fall outside pixel
// 0 instead of inside it.
long long FloorDivide(long long numerator, long long denominator) {
    long long quotient = numerator / denominator;
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) --quotient;
    return quotient;
}

}  // namespace

SdlBackend::~SdlBackend() {
    // Releases the texture, renderer and window of any mode still set.
    CloseWindow();
    // The video subsystem stays up until the process ends: taking it down unloads the X libraries
    // SDL opened while some of their allocations are still held elsewhere, and a later backend
    // would only start it again.
}

bool SdlBackend::Start() {
    // Repeat calls return true without touching SDL again.
    if (started_) return true;
    // A full-screen picture for an experiment must stay up when another window takes the focus,
    // and Ctrl+C keeps its usual meaning rather than becoming a quit event.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // On failure started_ stays false, which leaves the event, cursor and mode methods inert.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    EndProcessOnLostX11Connection();
    started_ = true;
    return true;
}

bool SdlBackend::ListScreens(std::vector<ScreenDescription>& screens) {
    const int count = SDL_GetNumVideoDisplays();
    // A count below one (SDL reports errors as negative) fails without adding anything. Otherwise
    // entries are appended after whatever the caller's vector already holds.
    if (count < 1) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    for (int i = 0; i < count; ++i) {
        ScreenDescription screen;
        // Missing driver or display names fall back to fixed text, so both fields are always
        // filled.
        screen.driver_name = driver != nullptr ? driver : "SDL";
        const char* name = SDL_GetDisplayName(i);
        screen.description = name != nullptr ? name : "Display";
        SDL_Rect bounds{0, 0, 0, 0};
        // If the bounds cannot be read, the position and size stay as a default-constructed
        // ScreenDescription has them.
        if (SDL_GetDisplayBounds(i, &bounds) == 0) {
            screen.x = bounds.x;
            screen.y = bounds.y;
            screen.width = bounds.w;
            screen.height = bounds.h;
        }
        screens.push_back(std::move(screen));
    }
    return true;
}

// Only checks that video is up and that the index names an existing display; nothing is opened
// until SetMode.
bool SdlBackend::OpenScreen(int screen) { return started_ && screen >= 0 && screen < SDL_GetNumVideoDisplays(); }

bool SdlBackend::SetMode(int screen, int width, int height, int bits_per_pixel, int refresh_rate,
                         ScreenModeResult& result) {
    // The previous window goes first, so a failed call leaves no mode at all rather than the old
    // one.
    CloseWindow();
    // VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
    VexelPixelFormat format;
    Uint32 texture_format;
    // 8-bit frames are widened to 32-bit greys before upload, so they share the 32-bit texture
    // format. Depths other than 8, 24 and 32 are refused.
    switch (bits_per_pixel) {
        case 8:
            format = VexelPixelFormat::Grey8;
            texture_format = SDL_PIXELFORMAT_XBGR8888;
            break;
        case 24:
            format = VexelPixelFormat::Rgb24;
            texture_format = SDL_PIXELFORMAT_RGB24;
            break;
        case 32:
            format = VexelPixelFormat::Rgbx32;
            texture_format = SDL_PIXELFORMAT_XBGR8888;
            break;
        default:
            return false;
    }
    static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "the 32-bit layouts assume a little-endian machine");
    if (!started_ || width <= 0 || height <= 0 || screen < 0 || screen >= SDL_GetNumVideoDisplays()) return false;

    // The display's own mode of exactly this size, if it has one: the desktop's first, else any.
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(screen, &desktop) != 0) return false;
    SDL_DisplayMode exact{};
    bool have_exact = false;
    // A refresh_rate of 0 accepts any rate. The desktop mode is checked first, and the loop then
    // stops at the first listed mode that matches.
    if (desktop.w == width && desktop.h == height && (refresh_rate == 0 || desktop.refresh_rate == refresh_rate)) {
        exact = desktop;
        have_exact = true;
    }
    // The mode count is asked for on every pass; an error count, being negative, simply skips the
    // loop.
    for (int i = 0; !have_exact && i < SDL_GetNumDisplayModes(screen); ++i) {
        SDL_DisplayMode candidate;
        if (SDL_GetDisplayMode(screen, i, &candidate) == 0 && candidate.w == width && candidate.h == height &&
            (refresh_rate == 0 || candidate.refresh_rate == refresh_rate)) {
            exact = candidate;
            have_exact = true;
        }
    }

    SDL_Rect bounds{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(screen, &bounds) != 0) return false;
    // mode_ is filled before the window exists, so a failure below resets these values together
    // with the handles through CloseWindow.
    mode_.screen = screen;
    mode_.width = width;
    mode_.height = height;
    mode_.format = format;
    // The desktop-sized window is made at the screen's size and place, so that it covers the
    // screen even where nothing (no window manager) acts on the full-screen request.
    const Uint32 flags = (have_exact ? SDL_WINDOW_FULLSCREEN : SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS) |
                         SDL_WINDOW_HIDDEN;
    // The window starts hidden and is shown only after SDL_SetWindowDisplayMode has set the
    // matched mode.
    mode_.window = SDL_CreateWindow("Lumora", bounds.x, bounds.y, have_exact ? width : bounds.w,
                                    have_exact ? height : bounds.h, flags);
    if (mode_.window == nullptr) {
        CloseWindow();
        return false;
    }
    // Sets the matched mode, including its refresh rate, for exclusive full screen; failing that,
    // the whole mode is undone.
    if (have_exact && SDL_SetWindowDisplayMode(mode_.window, &exact) != 0) {
        CloseWindow();
        return false;
    }
    SDL_ShowWindow(mode_.window);
    SDL_RaiseWindow(mode_.window);
    // A vsync renderer is asked for first, then any renderer; PresentWaitsForRefresh reports which
    // one was obtained.
    mode_.renderer = SDL_CreateRenderer(mode_.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (mode_.renderer == nullptr) mode_.renderer = SDL_CreateRenderer(mode_.window, -1, 0);
    if (mode_.renderer == nullptr) {
        CloseWindow();
        return false;
    }
    // SDL reads this hint when a texture is created, so it is set first to give the scaled picture
    // nearest-pixel sampling.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    // A streaming texture is what both SDL_LockTexture in BackBufferMemory and SDL_UpdateTexture
    // in Present work on.
    mode_.texture = SDL_CreateTexture(mode_.renderer, texture_format, SDL_TEXTUREACCESS_STREAMING, width, height);
    if (mode_.texture == nullptr) {
        CloseWindow();
        return false;
    }
    if (format == VexelPixelFormat::Grey8) {
        try {
            // One 32-bit grey per mode pixel for Present. The size is computed in size_t so
            // width*height cannot overflow int, and a failed allocation undoes the whole mode.
            mode_.expanded.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        } catch (const std::bad_alloc&) {
            CloseWindow();
            return false;
        }
    }
    // Stops SDL's text-input events, so a key press produces only key events.
    SDL_StopTextInput();

    result.width = width;
    result.height = height;
    result.format = DescribePixelFormat(format);
    // The exclusive mode's rate is reported, or the desktop's for the scaled window.
    result.refresh_rate = have_exact ? exact.refresh_rate : desktop.refresh_rate;
    // Handles the new window's first events before any drawing begins.
    PumpEvents();
    return true;
}

bool SdlBackend::SetGreyPalette(int screen, const std::uint8_t (&levels)[256]) {
    // Takes effect only on the screen holding the current mode; Present uses the table while the
    // mode is 8-bit.
    if (mode_.window == nullptr || screen != mode_.screen) return false;
    // CloseWindow resets the table to zeros, so a new 8-bit mode shows black until a palette is
    // set again.
    for (int i = 0; i < 256; ++i) {
        const std::uint32_t level = levels[i];
        mode_.grey[i] = level | (level << 8) | (level << 16);  // bytes R, G, B, spare
    }
    return true;
}

bool SdlBackend::Present(int screen, const DisplaySurface& back_buffer) {
    // A frame for another screen or of another size is refused before anything is uploaded.
    if (mode_.window == nullptr || screen != mode_.screen || back_buffer.width != mode_.width ||
        back_buffer.height != mode_.height) {
        return false;
    }
    int update_failed = 0;
    // The locked pointer equals the frame's pixels only when the caller drew into memory from
    // BackBufferMemory.
    if (mode_.locked != nullptr && back_buffer.pixels == mode_.locked) {
        // The frame was drawn into the texture itself: unlocking hands it over.
        UnlockTexture();
    } else if (mode_.format == VexelPixelFormat::Grey8) {
        for (int row = 0; row < back_buffer.height; ++row) {
            const std::uint8_t* in = back_buffer.pixels + static_cast<std::ptrdiff_t>(row) * back_buffer.pitch;
            // The expanded rows are packed at width 4-byte pixels, so their pitch is width*4,
            // while the source keeps its own pitch.
            std::uint32_t* out = mode_.expanded.data() + static_cast<std::ptrdiff_t>(row) * back_buffer.width;
            for (int column = 0; column < back_buffer.width; ++column) out[column] = mode_.grey[in[column]];
        }
        update_failed = SDL_UpdateTexture(mode_.texture, nullptr, mode_.expanded.data(),
                                          back_buffer.width * static_cast<int>(sizeof(std::uint32_t)));
    } else {
        // A lock left over from BackBufferMemory is released before SDL_UpdateTexture writes the
        // texture.
        UnlockTexture();
        update_failed = SDL_UpdateTexture(mode_.texture, nullptr, back_buffer.pixels, back_buffer.pitch);
    }
    if (update_failed != 0) return false;
    int output_width = 0;
    int output_height = 0;
    // The output size is read on every frame. FitInside places the picture, and clearing to black
    // fills the bars around it.
    if (SDL_GetRendererOutputSize(mode_.renderer, &output_width, &output_height) != 0) return false;
    const SDL_Rect picture = FitInside(mode_.width, mode_.height, output_width, output_height);
    SDL_SetRenderDrawColor(mode_.renderer, 0, 0, 0, 255);
    if (SDL_RenderClear(mode_.renderer) != 0) return false;
    if (SDL_RenderCopy(mode_.renderer, mode_.texture, nullptr, &picture) != 0) return false;
    SDL_RenderPresent(mode_.renderer);
    // Pumping after each present keeps close requests arriving during a run that only presents.
    PumpEvents();
    return true;
}

bool SdlBackend::PresentWaitsForRefresh() const {
    // The renderer may have been made without vsync when none with it could be had.
    SDL_RendererInfo info{};
    // False without a mode, since there is then no renderer to ask.
    return mode_.renderer != nullptr && SDL_GetRendererInfo(mode_.renderer, &info) == 0 &&
           (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
}

std::uint8_t* SdlBackend::BackBufferMemory(int screen, int pitch) {
    // An 8-bit frame is widened to 32-bit greys on its way to the texture, so it is drawn apart.
    if (mode_.window == nullptr || screen != mode_.screen || mode_.format == VexelPixelFormat::Grey8 ||
        mode_.direct_refused) {
        return nullptr;
    }
    if (mode_.locked == nullptr) {
        void* pixels = nullptr;
        int texture_pitch = 0;
        if (SDL_LockTexture(mode_.texture, nullptr, &pixels, &texture_pitch) != 0) {
            mode_.direct_refused = true;
            return nullptr;
        }
        // The caller lays the frame out with its own pitch, so the texture's rows must have
        // exactly that spacing.
        if (texture_pitch != pitch) {
            SDL_UnlockTexture(mode_.texture);
            mode_.direct_refused = true;
            return nullptr;
        }
        mode_.locked = static_cast<std::uint8_t*>(pixels);
    }
    return mode_.locked;
}

void SdlBackend::UnlockTexture() {
    // Idempotent: with no lock held, nothing happens.
    if (mode_.locked == nullptr) return;
    SDL_UnlockTexture(mode_.texture);
    mode_.locked = nullptr;
}

bool SdlBackend::RestoreMode(int screen) {
    // Reports success even when that screen had no mode.
    if (mode_.window != nullptr && screen == mode_.screen) CloseWindow();
    return true;
}

void SdlBackend::CloseWindow() {
    // Releases in reverse order of creation, texture before renderer before window. Any handle may
    // be null after a SetMode that failed part way.
    UnlockTexture();
    if (mode_.texture != nullptr) SDL_DestroyTexture(mode_.texture);
    if (mode_.renderer != nullptr) SDL_DestroyRenderer(mode_.renderer);
    if (mode_.window != nullptr) SDL_DestroyWindow(mode_.window);
    // The reset also clears grey, expanded and direct_refused, so a later mode starts fresh.
    mode_ = ModeWindow();
}

void SdlBackend::HandleWindowEvents() {
    SDL_Event event;
    // Takes every event whose type lies below SDL_KEYDOWN off the queue, while key events stay
    // queued for NextKeyEvent. Each SDL_QUIT adds one pending Escape, so two close requests give
    // two press/release pairs.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_KEYDOWN - 1) > 0) {
        if (event.type == SDL_QUIT) ++pending_escapes_;
    }
    // Text, mouse and the rest are not used; keep the queue from filling with them.
    SDL_FlushEvents(SDL_KEYUP + 1, SDL_LASTEVENT);
}

void SdlBackend::PumpEvents() {
    // Without Start there is no event queue to pump.
    if (!started_) return;
    SDL_PumpEvents();
    HandleWindowEvents();
}

bool SdlBackend::NextKeyEvent(int& code, bool& down) {
    if (!started_) return false;
    // Pending close requests come before any queued key. Each one yields a press and then a
    // release, and the count drops only at the release: one pending request gives (Escape, down),
    // then (Escape, up) and a count of 0.
    if (pending_escapes_ > 0) {
        code = kEscape;
        down = escape_down_next_;
        if (!escape_down_next_) --pending_escapes_;
        escape_down_next_ = !escape_down_next_;
        return true;
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYDOWN, SDL_KEYUP) > 0) {
        // Auto-repeats are dropped, so one physical press gives one down event. Keys without a
        // set-1 code are skipped, and the loop goes on to the next queued key instead of
        // returning.
        if (event.key.repeat != 0) continue;
        const int make_code = Set1MakeCode(event.key.keysym.scancode);
        if (make_code == 0) continue;
        code = make_code;
        down = event.type == SDL_KEYDOWN;
        return true;
    }
    // False only once no key event is queued. The platform queue is not pumped here, so new keys
    // arrive through PumpEvents.
    return false;
}

void SdlBackend::DiscardKeyEvents() {
    if (started_) {
        // Pumps first, so keys still waiting in the platform's queue are discarded too.
        SDL_PumpEvents();
        SDL_FlushEvents(SDL_KEYDOWN, SDL_KEYUP);
    }
    // Cleared even when video is not up; the press/release alternation restarts with a press.
    pending_escapes_ = 0;
    escape_down_next_ = true;
}

void* SdlBackend::LoadCrosshairCursor() {
    if (!started_) return nullptr;
    // The cursor belongs to the caller and goes back through FreeCursorShape.
    return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
}

void* SdlBackend::SetCursorShape(void* cursor) {
    if (!started_) return nullptr;
    // Returns the cursor in use before the call, so the caller can put it back; a null argument
    // only asks.
    SDL_Cursor* previous = SDL_GetCursor();
    if (cursor != nullptr) SDL_SetCursor(static_cast<SDL_Cursor*>(cursor));
    return previous;
}

void SdlBackend::FreeCursorShape(void* cursor) {
    if (started_ && cursor != nullptr) SDL_FreeCursor(static_cast<SDL_Cursor*>(cursor));
}

void SdlBackend::ShowCursor(bool visible) {
    if (started_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void SdlBackend::ShowErrorBox(const char* caption, const char* message) {
    // One button that Return and Escape both press, so the box can be closed from the keyboard.
    SDL_MessageBoxButtonData button{};
    button.flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    button.buttonid = 0;
    button.text = "OK";
    SDL_MessageBoxData box{};
    box.flags = SDL_MESSAGEBOX_ERROR;
    box.title = caption;
    // A null message becomes empty text. The pressed button is not used, so the call only waits
    // until the box is closed.
    box.message = message != nullptr ? message : "";
    box.numbuttons = 1;
    box.buttons = &button;
    int pressed = -1;
    SDL_ShowMessageBox(&box, &pressed);
}

std::unique_ptr<DisplayBackend> MakeSdlBackend() { return std::make_unique<SdlBackend>(); }

SDL_Rect SdlBackend::PictureRect() const {
    int window_width = 0;
    int window_height = 0;
    // Uses the window's size, since pointer positions are measured in window coordinates.
    SDL_GetWindowSize(mode_.window, &window_width, &window_height);
    return FitInside(mode_.width, mode_.height, window_width, window_height);
}

bool SdlBackend::GetCursorPosition(int& x, int& y) {
    if (!started_) return false;
    // Pumps so that SDL's global mouse state is current for when the X server cannot be asked
    // directly.
    SDL_PumpEvents();
    int global_x = 0;
    int global_y = 0;
    if (!ReadX11Pointer(mode_.window, global_x, global_y)) SDL_GetGlobalMouseState(&global_x, &global_y);
    // Without a mode, the desktop position is returned as it stands.
    if (mode_.window == nullptr) {
        x = global_x;
        y = global_y;
        return true;
    }
    int window_x = 0;
    int window_y = 0;
    SDL_GetWindowPosition(mode_.window, &window_x, &window_y);
    SDL_Rect bounds{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(mode_.screen, &bounds) != 0) return false;
    const SDL_Rect picture = PictureRect();
    // A picture with no area cannot be mapped, so the call fails.
    if (picture.w <= 0 || picture.h <= 0) return false;
    // Maps window pixels into mode pixels and adds the display's origin. Take an 800-wide mode
    // shown at picture.x 240 and width 1440, with window and display at 0: a pointer at 960 gives
    // floor(720*800/1440) = 400, and one at 239 gives floor(-800/1440) = -1, outside the picture.
    x = bounds.x + static_cast<int>(FloorDivide(
                       static_cast<long long>(global_x - window_x - picture.x) * mode_.width, picture.w));
    y = bounds.y + static_cast<int>(FloorDivide(
                       static_cast<long long>(global_y - window_y - picture.y) * mode_.height, picture.h));
    return true;
}

bool SdlBackend::SetCursorPosition(int x, int y) {
    if (!started_) return false;
    // Without a mode, x and y are already desktop coordinates.
    if (mode_.window == nullptr) return SDL_WarpMouseGlobal(x, y) == 0;
    int window_x = 0;
    int window_y = 0;
    SDL_GetWindowPosition(mode_.window, &window_x, &window_y);
    SDL_Rect bounds{0, 0, 0, 0};
    if (SDL_GetDisplayBounds(mode_.screen, &bounds) != 0) return false;
    const SDL_Rect picture = PictureRect();
    // The centre of the mode pixel, in window coordinates.
    const long long local_x =
        picture.x + FloorDivide((2LL * (static_cast<long long>(x) - bounds.x) + 1) * picture.w, 2LL * mode_.width);
    // With the same geometry, x 400 gives 240 + floor(801*1440/1600) = 240 + 720 = 960, which
    // GetCursorPosition maps back to 400.
    const long long local_y =
        picture.y + FloorDivide((2LL * (static_cast<long long>(y) - bounds.y) + 1) * picture.h, 2LL * mode_.height);
    // A target far off the screen is held at the int range rather than wrapped.
    const auto to_int = [](long long value) {
        return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
    };
    return SDL_WarpMouseGlobal(to_int(window_x + local_x), to_int(window_y + local_y)) == 0;
}

}  // namespace lumora
