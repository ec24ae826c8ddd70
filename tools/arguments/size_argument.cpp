/*
 * Parses a WxH size argument, throwing the same message for every way it can be wrong.
 */
#include "tools/arguments/size_argument.h"

#include <charconv>

#include "base/failure.h"

namespace lumora {

void ParseSize(const std::string& text, const char* name, int32_t* width, int32_t* height) {
    const std::size_t x = text.find('x');
    if (x != std::string::npos) {
        const char* begin = text.data();
        const char* middle = begin + x;
        const char* end = begin + text.size();
        int32_t w = 0;
        int32_t h = 0;
        const auto [w_end, w_error] = std::from_chars(begin, middle, w);
        const auto [h_end, h_error] = std::from_chars(middle + 1, end, h);
        // Both halves must be used up entirely and positive: "640x480" gives 640 and 480, while
        // "64x48x2" stops at the second x, and "-1x5", "+64x48" or an overflowing number are
        // refused.
        if (w_error == std::errc() && h_error == std::errc() && w_end == middle && h_end == end && w > 0 && h > 0) {
            *width = w;
            *height = h;
            return;
        }
    }
    throw Failure("invalid " + std::string(name) + " " + text + " (expected WxH, both at least 1, e.g. 640x480)");
}

}  // namespace lumora
