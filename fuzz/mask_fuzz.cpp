// The mask pipeline on small maps with settings taken from the input: masks, the mask set, their
// placement around any fixation and the reconstruction of a frame. Settings the engine refuses
// end the input there; accepted ones must run without touching memory outside their images.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/foveate.h"
#include "engine/mask.h"
#include "engine/mask_set.h"
#include "engine/reconstruct.h"

namespace {

// Takes the input's bytes in order; zeros once they run out.
class InputBytes {
public:
    InputBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::int32_t Int32() {
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) value = value << 8 | Byte();
        return static_cast<std::int32_t>(value);
    }
    std::int16_t Int16() { return static_cast<std::int16_t>(Byte() << 8 | Byte()); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

constexpr int kLargestSide = 64;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    InputBytes input(data, size);
    const int width = 1 + input.Byte() % kLargestSide;
    const int height = 1 + input.Byte() % kLargestSide;
    // Small values mostly, any value sometimes.
    const std::uint8_t level_byte = input.Byte();
    const int levels = level_byte < 240 ? level_byte % 9 - 1 : input.Int32();
    const double criterion = (input.Byte() - 8) / 200.0;
    const int region_width = static_cast<std::int8_t>(input.Byte());
    const int region_height = static_cast<std::int8_t>(input.Byte());
    const int threshold = input.Byte();
    const int fixation_x = input.Int16();
    const int fixation_y = input.Int16();
    const int scale = input.Byte() & 1;  // 1: a chroma plane, half the size in each direction

    const int stride = (width + 3) & ~3;
    std::vector<std::uint8_t> map_pixels(static_cast<std::size_t>(stride) * height);
    const std::size_t plane_bytes = static_cast<std::size_t>(width >> scale) * static_cast<std::size_t>(height >> scale);
    std::vector<std::uint8_t> frame_pixels(plane_bytes > 0 ? plane_bytes : 1);
    for (std::size_t k = 0; k < map_pixels.size(); ++k) map_pixels[k] = input.Byte();
    for (std::size_t k = 0; k < frame_pixels.size(); ++k) frame_pixels[k] = static_cast<std::uint8_t>(k * 37);
    const Image map{width, height, stride, 0, map_pixels.data()};

    Image* masks = nullptr;
    if (CreateMasks(&masks, &map, levels, criterion, threshold)) FreeMasks(masks, levels);

    MaskSet set{};
    if (!CreateMaskSet(&set, &map, levels, criterion, region_width, region_height, threshold)) return 0;

    // The frame has the map's size, as the program's planes have the movie's; its pyramid has one
    // level more than the set has masks.
    const Image frame{width, height, width, scale, frame_pixels.data()};
    Pyramid source{};
    Pyramid output{};
    std::vector<std::uint8_t> output_pixels(frame_pixels.size());
    const Image output_base{width, height, width, scale, output_pixels.data()};
    if (CreatePyramid(&source, &frame, set.count + 1) && CreatePyramid(&output, &output_base, set.count + 1) &&
        ReducePyramid(&source)) {
        for (const int shift : {0, 1}) {
            std::int64_t bits = 0;
            if (PlaceMasks(&source, &set, fixation_x + shift, fixation_y - shift)) {
                CountBits(&source, &bits);
                Reconstruct(&source, &set, &output);
            }
        }
    }
    DestroyPyramid(&output);
    DestroyPyramid(&source);
    DestroyMaskSet(&set);
    return 0;
}
