#include "display/text_overlay.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "base/failure.h"
#include "display/display.h"
#include "display/text.h"

namespace lumora {

namespace {

constexpr std::uint32_t kTransparent = 0xFFFFFFFF;

}  // namespace

TextOverlay::TextOverlay() {
    lines_.reset(new (std::nothrow) char[kMaxLines][kLineSize]());
    if (!lines_) throw Failure("Memory allocation error");
}

void TextOverlay::AddLine(const char* format, ...) {
    if (line_count_ >= kMaxLines) throw Failure("Maximum line number reached");
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(lines_[line_count_], kLineSize, format, arguments);
    va_end(arguments);
    ++line_count_;
}

void TextOverlay::Draw(int controller, int x, int y, std::uint32_t foreground, std::uint32_t background) {
    DeviceContext* context = nullptr;
    if (!GetBackBufferDC(controller, &context)) throw Failure(GetDisplayError());
    int height = 0;
    bool drawn = SetTextColourRgb(context, foreground) && SetBackColourRgb(context, background) &&
                 (background == kTransparent ? SetBackTransparent(context) : SetBackOpaque(context)) &&
                 SelectSystemFont(context) && GetFontHeight(context, &height);
    for (int i = 0; drawn && i < line_count_; ++i) {
        // A line far below the screen is simply not seen; its position must not wrap round.
        const long long line_y = std::min<long long>(static_cast<long long>(y) + static_cast<long long>(i) * height, INT_MAX);
        drawn = DrawTextLine(context, x, static_cast<int>(line_y), lines_[i]) != 0;
    }
    // The context goes back even after a failed step, so that the shutdown can still clear and flip.
    if (!ReleaseBackBufferDC(controller, context)) throw Failure(GetDisplayError());
    if (!drawn) throw Failure("Could not draw the text overlay");
}

}  // namespace lumora
