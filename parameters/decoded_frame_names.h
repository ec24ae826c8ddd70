#pragma once

#include <cstddef>
#include <string>

namespace lumora {

// The names of the decoded-frame bitmaps: a printf pattern from the parameter file, formatted with
// the index of the frame shown. Because the pattern comes from a file, it is checked before the
// first use: ordinary characters, "%%", and at most one integer conversion (flags, and a width and
// precision of at most 259, allowed; d, i, u, x, X or o) - nothing that would make formatting read
// an argument that is not there, write through a pointer, or spend seconds on a name too long.
class DecodedFrameNames {
public:
    static constexpr std::size_t kNameSize = 260;  // a name holds at most 259 characters

    // An empty pattern means no decoded frames. Throws for a pattern that is not allowed.
    explicit DecodedFrameNames(std::string pattern);

    bool enabled() const { return !pattern_.empty(); }
    // The name for `frame_index`, valid until the next call. Throws when it would be longer than
    // 259 characters. Allocates nothing.
    const char* Format(int frame_index);

private:
    std::string pattern_;
    char name_[kNameSize] = {};
};

}  // namespace lumora
