/*
 * Keeps one process-wide table of screens and per-device state behind numbered-device calls that
 * return 1 on success and a false result on failure, with the failure text kept per thread for
 * GetDisplayError. EnumerateDisplayDevices must run first: it picks and starts a backend and fills
 * the screen table. A device is then opened with InitDisplayDevice and put in a mode with
 * SetVideoMode, which builds the back buffer. The buffer is drawn on through clears, blits,
 * regions or a device context before FlipPages hands it to the backend. While the context is out,
 * flips, blits and region requests are refused.
 */
#include "display/display.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "display/backend.h"
#include "display/backend_choice.h"
#include "display/device_context.h"
#include "platform/last_error.h"

namespace lumora {

namespace {

// One per possible device, indexed by device number, not by the backend's screen number kept in
// screen.
struct DisplayDevice {
    int screen = 0;  // the backend's number of the screen
    bool initialised = false;
    // The back buffer exists while the screen is in a mode. Its pixels are the backend's memory
    // when it offers some, else these.
    std::vector<std::uint8_t> back_pixels;
    // Its pixels pointer is chosen again after every flip, so a region taken from it holds only
    // until the next FlipPages.
    DisplaySurface back_buffer;
    bool in_mode = false;
    // Set while the single DeviceContext is handed out, until ReleaseBackBufferDC clears it.
    bool context_out = false;
    DeviceContext context;
};

// The layer's tables: the backend, the controller table and the device information it hands out.
struct DisplayLayer {
    std::unique_ptr<DisplayBackend> backend;
    std::vector<ScreenDescription> screens;
    DisplayDevice devices[kMaxDisplayDevices];
    int count = 0;
    // GetDisplayDeviceInfo formats into this and returns it, so each call overwrites the previous
    // text.
    char info[512] = {};
};

// A function-local static, built on first use, so the layer exists whenever any call reaches it,
// whatever the order of static initialisation.
DisplayLayer& Layer() {
    static DisplayLayer layer;
    return layer;
}

thread_local LastError display_error;

int Fail(const char* text) { return display_error.Fail(text); }

DisplayDevice& Device(int index) { return Layer().devices[index]; }

// Draws the next frame straight into the backend's memory when it has some to offer.
void UseBackendMemory(DisplayDevice& device) {
    // Asked after every Present, so the pixels follow whatever memory the backend offers for that
    // frame; null falls back to back_pixels, which SetVideoMode has sized.
    std::uint8_t* memory = Layer().backend->BackBufferMemory(device.screen, device.back_buffer.pitch);
    device.back_buffer.pixels = memory != nullptr ? memory : device.back_pixels.data();
}

// The pointer through whichever backend is current when asked.
class ForwardingCursor : public CursorAccess {
public:
    // The backend is looked up on each call, so this cursor keeps working across ResetDisplayLayer
    // and reports failure while there is no backend.
    bool GetCursorPosition(int& x, int& y) override {
        DisplayBackend* backend = Layer().backend.get();
        return backend != nullptr && backend->GetCursorPosition(x, y);
    }
    bool SetCursorPosition(int x, int y) override {
        DisplayBackend* backend = Layer().backend.get();
        return backend != nullptr && backend->SetCursorPosition(x, y);
    }
};

}  // namespace

// A null backend leaves EnumerateDisplayDevices to choose one again from the environment.
void ResetDisplayLayer(std::unique_ptr<DisplayBackend> backend) {
    DisplayLayer& layer = Layer();
    for (int i = 0; i < kMaxDisplayDevices; ++i) {
        // Restores modes through the outgoing backend, which must happen before the move below
        // replaces it.
        if (layer.devices[i].in_mode && layer.backend) layer.backend->RestoreMode(layer.devices[i].screen);
        layer.devices[i] = DisplayDevice();
    }
    layer.screens.clear();
    layer.count = 0;
    display_error.Clear();
    layer.backend = std::move(backend);
}

DisplayBackend* CurrentDisplayBackend() { return Layer().backend.get(); }

CursorAccess& DisplayCursorAccess() {
    static ForwardingCursor cursor;
    return cursor;
}

int EnumerateDisplayDevices() {
    DisplayLayer& layer = Layer();
    if (!layer.backend) {
        // Chosen only when none was passed to ResetDisplayLayer; an unknown LUMORA_DISPLAY name
        // fails here.
        layer.backend = ChooseDisplayBackend();
        if (!layer.backend) return Fail("Could not load DirectDraw");
    }
    if (!layer.backend->Start()) return Fail("Could not load DirectDraw");
    std::vector<ScreenDescription> screens;
    try {
        if (!layer.backend->ListScreens(screens)) return Fail("Could not enumerate devices");
        // Screens beyond kMaxDisplayDevices are dropped. A second call appends after the devices
        // already listed, while screen numbers restart at 0.
        for (std::size_t i = 0; i < screens.size() && layer.count < kMaxDisplayDevices; ++i) {
            layer.screens.push_back(std::move(screens[i]));
            layer.devices[layer.count].screen = static_cast<int>(i);
            ++layer.count;
        }
    } catch (const std::bad_alloc&) {
        return Fail("Could not enumerate devices");
    }
    return 1;
}

int GetDisplayDeviceCount() { return Layer().count; }

const char* GetDisplayError() { return display_error.text(); }

int InitDisplayDevice(int index) {
    DisplayLayer& layer = Layer();
    if (index < 0 || index >= layer.count) return Fail("Invalid device number");
    // backend is set here, since count becomes non-zero only after EnumerateDisplayDevices has
    // one.
    if (!layer.backend->OpenScreen(Device(index).screen)) {
        Device(index).initialised = false;
        return Fail("Cannot create a DirectDraw object");
    }
    Device(index).initialised = true;
    return 1;
}

int CheckDisplayDevice(int index) {
    DisplayLayer& layer = Layer();
    if (index < 0 || index >= layer.count) return Fail("Invalid device number");
    if (!Device(index).initialised) return Fail("The device has not been initialized");
    return 1;
}

const char* GetDisplayDeviceInfo(int index) {
    if (!CheckDisplayDevice(index)) return nullptr;
    DisplayLayer& layer = Layer();
    const ScreenDescription& screen = layer.screens[index];
    // The precisions 256 and 250, the two-character separator and the terminator total 509 bytes,
    // so the text always fits the 512-byte buffer.
    std::snprintf(layer.info, sizeof layer.info, "%.256s: %.250s", screen.driver_name.c_str(),
                  screen.description.c_str());
    return layer.info;
}

int GetMonitorOrigin(int index, int* x, int* y) {
    if (!CheckDisplayDevice(index)) return 0;
    if (x == nullptr || y == nullptr) return 0;
    const ScreenDescription& screen = Layer().screens[index];
    *x = screen.x;
    *y = screen.y;
    return 1;
}

int SetVideoMode(int index, DisplayMode* mode, int buffer_count) {
    if (!CheckDisplayDevice(index)) return 0;
    if (mode == nullptr || buffer_count < 1) return 0;
    DisplayLayer& layer = Layer();
    DisplayDevice& device = Device(index);

    // A back buffer left from an earlier attempt goes first, so that a failed switch can be retried.
    device.in_mode = false;
    device.context_out = false;
    device.back_buffer = DisplaySurface();

    ScreenModeResult result;
    // result carries the size, format and rate the backend actually set; those, not the request,
    // shape the back buffer and are written back into mode.
    if (!layer.backend->SetMode(device.screen, mode->width, mode->height, mode->bits_per_pixel, mode->refresh_rate, result)) {
        return Fail("Could not set display mode");
    }

    // VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
    const VexelPixelFormat format = ClassifyPixelFormat(result.format);
    const int bits = PixelFormatBits(format);
    // A format ClassifyPixelFormat does not recognise has 0 bits and fails here, before anything
    // is allocated.
    if (bits == 0 || result.width <= 0 || result.height <= 0) return Fail("Could not create surface");
    const long long wide_pitch = PaddedPitch(bits, result.width);
    // The pitch must fit the int pitch of a DisplaySurface.
    if (wide_pitch > INT_MAX) return Fail("Could not create surface");
    const int pitch = static_cast<int>(wide_pitch);
    try {
        // Sized pitch times height and zero-filled.
        device.back_pixels.assign(static_cast<std::size_t>(pitch) * static_cast<std::size_t>(result.height), 0);
    } catch (const std::bad_alloc&) {
        device.back_pixels = std::vector<std::uint8_t>();
        return Fail("Could not create surface");
    }
    device.back_buffer = DisplaySurface{result.width, result.height, pitch, format, device.back_pixels.data()};
    device.in_mode = true;
    // Runs after back_pixels is sized, so the fallback pointer points at the new memory.
    UseBackendMemory(device);

    // An 8-bit mode gets an identity palette: index i shows grey level i.
    if (mode->bits_per_pixel == 8) {
        std::uint8_t levels[256];
        for (int i = 0; i < 256; ++i) levels[i] = static_cast<std::uint8_t>(i);
        if (!layer.backend->SetGreyPalette(device.screen, levels)) return Fail("Could not attach greyscale palette");
    }

    mode->width = result.width;
    mode->height = result.height;
    mode->pitch = pitch;
    mode->pixel_format = format;
    // bit_count is copied back only for RGB formats; otherwise mode keeps the requested depth.
    if (result.format.rgb) mode->bits_per_pixel = result.format.bit_count;
    mode->refresh_rate = result.refresh_rate;

    // Clears and presents once per requested buffer, for example twice for 2, so each page starts
    // cleared; the results of these calls are not checked.
    for (int i = 0; i < buffer_count; ++i) {
        ClearBackBuffer(index, 0);
        FlipPages(index);
    }
    return 1;
}

int RestoreVideoMode(int index) {
    if (!CheckDisplayDevice(index)) return 0;
    DisplayDevice& device = Device(index);
    // The device keeps its mode and buffer when the backend cannot restore.
    if (!Layer().backend->RestoreMode(device.screen)) return Fail("Could not restore display mode");
    device.in_mode = false;
    device.context_out = false;
    device.back_buffer = DisplaySurface();
    device.back_pixels = std::vector<std::uint8_t>();
    return 1;
}

int ClearBackBuffer(int index, std::uint32_t colour) {
    if (!CheckDisplayDevice(index)) return 0;
    DisplayDevice& device = Device(index);
    if (!device.in_mode) return Fail("Could not clear surface");
    FillSurface(device.back_buffer, colour);
    return 1;
}

int ClearBackBufferOutside(int index, std::uint32_t colour, int x, int y, int width, int height) {
    if (!CheckDisplayDevice(index)) return 0;
    DisplayDevice& device = Device(index);
    if (!device.in_mode) return Fail("Could not clear surface");
    DisplaySurface& back = device.back_buffer;
    // The rectangle as it falls on the back buffer; bands above and below it, then its two sides.
    const int left = std::clamp(x, 0, back.width);
    const int top = std::clamp(y, 0, back.height);
    // Summed in long long so x + width cannot overflow before clamping; a negative size counts as
    // zero.
    const int right = static_cast<int>(std::clamp<long long>(static_cast<long long>(x) + std::max(width, 0), left, back.width));
    const int bottom =
        static_cast<int>(std::clamp<long long>(static_cast<long long>(y) + std::max(height, 0), top, back.height));
    const auto fill = [&](int band_x, int band_y, int band_width, int band_height) {
        if (band_width <= 0 || band_height <= 0) return;
        DisplaySurface band = back;
        band.pixels += static_cast<std::ptrdiff_t>(band_y) * back.pitch +
                       static_cast<std::ptrdiff_t>(band_x) * PixelFormatBytes(back.format);
        band.width = band_width;
        band.height = band_height;
        FillSurface(band, colour);
    };
    // A rectangle of no size or wholly off the buffer clamps to nothing, so the whole buffer is
    // cleared.
    if (left == right || top == bottom) {
        fill(0, 0, back.width, back.height);
        return 1;
    }
    // For the example: rows 0 to 9 and 30 to 49 in full, no left side since left is 0, and columns
    // 20 to 99 of rows 10 to 29.
    fill(0, 0, back.width, top);
    fill(0, bottom, back.width, back.height - bottom);
    fill(0, top, left, bottom - top);
    fill(right, top, back.width - right, bottom - top);
    return 1;
}

int GetBackBufferRegion(int index, int x, int y, int width, int height, DisplaySurface* region) {
    if (!CheckDisplayDevice(index)) return 0;
    if (region == nullptr) return 0;
    const DisplayDevice& device = Device(index);
    const DisplaySurface& back = device.back_buffer;
    // Compared by subtraction so no sum can overflow; unlike ClearBackBufferOutside, the region
    // must lie wholly inside the buffer.
    if (!device.in_mode || device.context_out || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        width > back.width - x || height > back.height - y) {
        return 0;
    }
    *region = back;
    // A view sharing the back buffer's pixels and pitch, offset to (x, y), not a copy.
    region->pixels += static_cast<std::ptrdiff_t>(y) * back.pitch +
                      static_cast<std::ptrdiff_t>(x) * PixelFormatBytes(back.format);
    region->width = width;
    region->height = height;
    return 1;
}

int FlipPages(int index) {
    if (!CheckDisplayDevice(index)) return 0;
    DisplayDevice& device = Device(index);
    if (!device.in_mode || device.context_out) return Fail("Could not flip pages");
    if (!Layer().backend->Present(device.screen, device.back_buffer)) return Fail("Could not flip pages");
    // Only after a successful Present is the memory for the next frame chosen.
    UseBackendMemory(device);
    return 1;
}

int CreateOffscreenSurface(int index, DisplaySurface** surface, int width, int height, int pitch,
                           VexelPixelFormat format, std::uint8_t* pixels) {
    if (!CheckDisplayDevice(index)) return 0;
    if (surface == nullptr || pixels == nullptr) return 0;
    const int bytes = PixelFormatBytes(format);
    // The minimum pitch is worked out in long long so width times bytes cannot overflow.
    if (bytes == 0 || width <= 0 || height <= 0 || pitch < static_cast<long long>(width) * bytes) {
        return Fail("Could not create surface");
    }
    // The surface wraps the caller's pixels without copying them; the description itself is
    // heap-allocated and goes back through ReleaseSurface.
    DisplaySurface* made = new (std::nothrow) DisplaySurface{width, height, pitch, format, pixels};
    if (made == nullptr) return Fail("Could not create surface");
    *surface = made;
    return 1;
}

int ReleaseSurface(int index, DisplaySurface* surface) {
    if (!CheckDisplayDevice(index)) return 0;
    if (surface == nullptr) return 0;
    // The index is only checked; nothing ties the surface to that device.
    delete surface;
    return 1;
}

int BlitToBackBuffer(int index, const DisplaySurface* source, int x, int y, int width, int height) {
    if (!CheckDisplayDevice(index)) return 0;
    if (source == nullptr) return 0;
    DisplayDevice& device = Device(index);
    // The source must share the back buffer's pixel format; position and size pass to StretchBlit
    // as given.
    if (!device.in_mode || device.context_out || source->format != device.back_buffer.format || width <= 0 ||
        height <= 0) {
        return Fail("Could not blit surface");
    }
    StretchBlit(*source, device.back_buffer, x, y, width, height);
    return 1;
}

int GetBackBufferDC(int index, DeviceContext** context) {
    if (!CheckDisplayDevice(index)) return 0;
    if (context == nullptr) return 0;
    DisplayDevice& device = Device(index);
    if (!device.in_mode || device.context_out) return Fail("Could not get DC");
    // Reset on each handout, so colours or a font set on an earlier context do not carry over.
    device.context = DeviceContext();
    device.context.target = &device.back_buffer;
    device.context_out = true;
    *context = &device.context;
    return 1;
}

int ReleaseBackBufferDC(int index, DeviceContext* context) {
    if (!CheckDisplayDevice(index)) return 0;
    if (context == nullptr) return 0;
    DisplayDevice& device = Device(index);
    // Only the context handed out is accepted, once per handout.
    if (!device.context_out || context != &device.context) return Fail("Could not release DC");
    device.context_out = false;
    return 1;
}

}  // namespace lumora
