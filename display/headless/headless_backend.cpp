/*
 * Screens held entirely in memory, one Screen record per description given at construction.
 * SetMode grants 8, 24 or 32-bit modes and marks the screen in mode; SetGreyPalette and Present
 * succeed only while it is in mode, and RestoreMode or a failed SetMode clears that state. Present
 * copies each frame into storage the screen owns, which PresentedFrame hands out. Key events leave
 * in the order FeedKey queued them. Screen indices go through vector::at, so an index outside the
 * list throws std::out_of_range; only OpenScreen returns false instead.
 */
#include "display/headless/headless_backend.h"

#include <cstring>

namespace lumora {

namespace {

constexpr int kLargestMode = 16384;

}  // namespace

ScreenDescription HeadlessBackend::DefaultScreen() {
    return ScreenDescription{"headless", "In-memory screen", 0, 0, 1920, 1080};
}

HeadlessBackend::HeadlessBackend() : HeadlessBackend(std::vector<ScreenDescription>{DefaultScreen()}) {}

HeadlessBackend::HeadlessBackend(std::vector<ScreenDescription> screens) {
    for (ScreenDescription& description : screens) {
        Screen screen;
        screen.description = std::move(description);
        screens_.push_back(std::move(screen));
    }
}

bool HeadlessBackend::ListScreens(std::vector<ScreenDescription>& screens) {
    for (const Screen& screen : screens_) screens.push_back(screen.description);
    return true;
}

bool HeadlessBackend::OpenScreen(int screen) { return screen >= 0 && screen < static_cast<int>(screens_.size()); }

bool HeadlessBackend::SetMode(int screen, int width, int height, int bits_per_pixel, int refresh_rate,
                              ScreenModeResult& result) {
    // Counted before any check, so refused and malformed requests count too.
    ++mode_requests_;
    Screen& target = screens_.at(screen);
    // A request that fails below leaves the screen out of mode with no palette, so Present and
    // SetGreyPalette then fail until a later request succeeds.
    target.in_mode = false;
    target.grey_palette = false;
    // Like a real screen, no mode beyond what a graphics card could show.
    if (refuse_modes_ || width <= 0 || height <= 0 || width > kLargestMode || height > kLargestMode) return false;
    // VexelPixelFormat is the display's pixel layout: which bytes of a pixel hold red, green and blue.
    VexelPixelFormat format;
    switch (bits_per_pixel) {
        case 8:
            format = VexelPixelFormat::Grey8;
            break;
        case 24:
            format = VexelPixelFormat::Rgb24;
            break;
        case 32:
            format = VexelPixelFormat::Rgbx32;
            break;
        default:
            return false;
    }
    result.width = width;
    result.height = height;
    result.format = DescribePixelFormat(format);
    // A refresh rate of 0 is reported as 60.
    result.refresh_rate = refresh_rate != 0 ? refresh_rate : 60;
    target.in_mode = true;
    return true;
}

bool HeadlessBackend::SetGreyPalette(int screen, const std::uint8_t (&)[256]) {
    Screen& target = screens_.at(screen);
    if (!target.in_mode) return false;
    target.grey_palette = true;
    return true;
}

bool HeadlessBackend::Present(int screen, const DisplaySurface& back_buffer) {
    Screen& target = screens_.at(screen);
    if (!target.in_mode) return false;
    const std::size_t size = static_cast<std::size_t>(back_buffer.pitch) * static_cast<std::size_t>(back_buffer.height);
    target.presented_pixels.resize(size);
    std::memcpy(target.presented_pixels.data(), back_buffer.pixels, size);
    // The descriptor is copied whole, then its pixels are pointed at the screen's own copy, so the
    // frame stays readable after the caller reuses its back buffer; that pointer may move on the
    // next Present.
    target.presented = back_buffer;
    target.presented.pixels = target.presented_pixels.data();
    ++target.presents;
    return true;
}

bool HeadlessBackend::RestoreMode(int screen) {
    Screen& target = screens_.at(screen);
    target.in_mode = false;
    target.grey_palette = false;
    return true;
}

DisplaySurface HeadlessBackend::PresentedFrame(int screen) const { return screens_.at(screen).presented; }

bool HeadlessBackend::NextKeyEvent(int& code, bool& down) {
    if (pending_keys_.empty()) return false;
    code = pending_keys_.front().code;
    down = pending_keys_.front().down;
    pending_keys_.pop_front();
    return true;
}

// Hands back the previous shape so the caller can put it back; the shape starts as the arrow.
void* HeadlessBackend::SetCursorShape(void* cursor) {
    void* previous = current_cursor_;
    current_cursor_ = cursor;
    return previous;
}

void HeadlessBackend::ShowCursor(bool visible) {
    cursor_visible_ = visible;
    ++show_cursor_calls_;
}

bool HeadlessBackend::GetCursorPosition(int& x, int& y) {
    x = cursor_x_;
    y = cursor_y_;
    return true;
}

bool HeadlessBackend::SetCursorPosition(int x, int y) {
    cursor_x_ = x;
    cursor_y_ = y;
    return true;
}

}  // namespace lumora
