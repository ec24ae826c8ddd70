#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foveate.h"

namespace lumora::test {

// A pyramid destroyed with the test, over the test's own plane or, without one, over a zeroed
// width x height plane that it keeps itself.
class OwnedPyramid {
public:
    OwnedPyramid(int width, int height, int levels) : OwnedPyramid(width, height, 0, levels, nullptr) {}
    OwnedPyramid(int width, int height, int levels, std::uint8_t* base)
        : OwnedPyramid(width, height, 0, levels, base) {}
    OwnedPyramid(int width, int height, int scale, int levels, std::uint8_t* base) {
        if (base == nullptr) {
            own_base_.resize(static_cast<std::size_t>(width) * height);
            base = own_base_.data();
        }
        Image image{width, height, width, scale, base};
        EXPECT_EQ(CreatePyramid(&pyramid_, &image, levels), 1) << GetFoveateError();
    }
    ~OwnedPyramid() { DestroyPyramid(&pyramid_); }
    OwnedPyramid(const OwnedPyramid&) = delete;
    OwnedPyramid& operator=(const OwnedPyramid&) = delete;

    Pyramid* get() { return &pyramid_; }
    Image& coarsest() { return pyramid_.level[pyramid_.count - 1]; }

private:
    std::vector<std::uint8_t> own_base_;
    Pyramid pyramid_{};
};

}  // namespace lumora::test
