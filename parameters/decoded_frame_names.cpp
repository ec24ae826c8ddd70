#include "parameters/decoded_frame_names.h"

#include <cstdio>
#include <cstring>

#include "base/failure.h"

namespace lumora {
namespace {

constexpr const char* kBadPattern =
    "Invalid decoded_output_filename: only \"%%\" and one integer conversion (d, i, u, x, X or o) "
    "may follow a '%'";

// Skips a run of digits; false when their number is more than a name can hold, since formatting
// would spend seconds filling a width of 999999999 only to be refused afterwards.
bool SkipFittingDigits(const std::string& pattern, std::size_t& i) {
    std::size_t number = 0;
    for (; i < pattern.size() && pattern[i] >= '0' && pattern[i] <= '9'; ++i) {
        number = number * 10 + static_cast<std::size_t>(pattern[i] - '0');
        if (number >= DecodedFrameNames::kNameSize) return false;
    }
    return true;
}

// True when `pattern` holds nothing but ordinary characters, "%%" and at most one conversion of the
// form %[-+ #0]*[0-9]*(.[0-9]*)?[diuxXo] whose width and precision are at most 259.
bool IsSafePattern(const std::string& pattern) {
    int conversions = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%') continue;
        ++i;
        if (i < pattern.size() && pattern[i] == '%') continue;
        while (i < pattern.size() && std::strchr("-+ #0", pattern[i]) != nullptr) ++i;
        if (!SkipFittingDigits(pattern, i)) return false;
        if (i < pattern.size() && pattern[i] == '.') {
            ++i;
            if (!SkipFittingDigits(pattern, i)) return false;
        }
        if (i >= pattern.size() || std::strchr("diuxXo", pattern[i]) == nullptr) return false;
        if (++conversions > 1) return false;
    }
    return true;
}

}  // namespace

DecodedFrameNames::DecodedFrameNames(std::string pattern) : pattern_(std::move(pattern)) {
    if (!IsSafePattern(pattern_)) throw Failure(kBadPattern);
}

const char* DecodedFrameNames::Format(int frame_index) {
    // The pattern was checked above: it takes at most the one int argument given here.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::snprintf(name_, sizeof name_, pattern_.c_str(), frame_index);
#pragma GCC diagnostic pop
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof name_) {
        throw Failure("The decoded frame file name is longer than 259 characters");
    }
    return name_;
}

}  // namespace lumora
