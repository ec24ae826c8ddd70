#include "colour/rgb_to_yuv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "platform/worker_threads.h"

namespace lumora {
namespace {

struct Planes {
    std::vector<std::uint8_t> y, u, v;
    Planes(int width, int height)
        : y(static_cast<std::size_t>(width) * height),
          u(static_cast<std::size_t>(width / 2) * (height / 2)),
          v(u.size()) {}
};

// A frame cut into bands gives the bytes of the frame converted whole, next to every band edge too:
// random pixels make any difference in the chroma filter's rows show. Odd heights, and frames too
// short to cut, are converted whole.
TEST(RgbToYuv, BandsGiveTheBytesOfTheWholeFrame) {
    struct Case {
        int width, height, bands, expected_bands;
        bool grey;
    } const cases[] = {
        {1920, 1080, 2, 2, false}, {1920, 1080, 3, 3, false}, {723, 390, 3, 3, false}, {64, 512, 4, 4, false},
        {101, 256, 2, 2, true},    {100, 391, 2, 1, false},   {40, 100, 2, 1, false},
    };
    std::mt19937 random(20261217);
    WorkerThreads threads(2);
    for (const Case& c : cases) {
        const int stride = 3 * c.width + 5;
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(stride) * c.height);
        for (std::uint8_t& byte : rgb) byte = static_cast<std::uint8_t>(random());
        RgbToYuv whole(c.width, c.height, c.grey);
        RgbToYuv cut(c.width, c.height, c.grey, c.bands);
        ASSERT_EQ(whole.bands(), 1);
        ASSERT_EQ(cut.bands(), c.expected_bands) << c.width << " x " << c.height;
        Planes expected(c.width, c.height), in_turn(c.width, c.height), shared(c.width, c.height);
        whole.Convert(rgb.data(), stride, expected.y.data(), expected.u.data(), expected.v.data());
        cut.Convert(rgb.data(), stride, in_turn.y.data(), in_turn.u.data(), in_turn.v.data());
        cut.Convert(rgb.data(), stride, shared.y.data(), shared.u.data(), shared.v.data(), &threads);
        for (const Planes* got : {&in_turn, &shared}) {
            EXPECT_EQ(got->y, expected.y) << c.width << " x " << c.height << " in " << c.bands;
            if (!c.grey) {
                EXPECT_EQ(got->u, expected.u) << c.width << " x " << c.height << " in " << c.bands;
                EXPECT_EQ(got->v, expected.v) << c.width << " x " << c.height << " in " << c.bands;
            }
        }
    }
}

}  // namespace
}  // namespace lumora
