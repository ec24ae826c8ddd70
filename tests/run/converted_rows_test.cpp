#include "run/converted_rows.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "base/failure.h"

namespace lumora {
namespace {

// A pixel size the conversion cannot write is refused before the frame, where a throw is still
// allowed, with the converter's own message.
TEST(ConvertedRows, OtherPixelSizesAreRefusedWhenMade) {
    std::uint8_t out[16] = {};
    const std::uint8_t y[4] = {};
    for (int bytes : {0, 2, 5}) {
        try {
            ConvertedRows converted(out, 2, 2, 8, y, y, y, bytes, 0);
            FAIL() << bytes << " accepted";
        } catch (const Failure& failure) {
            EXPECT_STREQ(failure.what(), "Invalid bytes_per_pixel value");
        }
    }
    for (int bytes : {1, 3, 4}) EXPECT_NO_THROW(ConvertedRows(out, 2, 2, 8, y, y, y, bytes, 0)) << bytes;
}

}  // namespace
}  // namespace lumora
