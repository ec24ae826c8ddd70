// The movie decoder on any bytes, read through FFmpeg's own demuxers and decoders from memory: an
// I/O context whose read and seek callbacks serve the input. The decoder is asked for a few small
// frames (a pixel limit keeps a header's claimed size from costing time), each of which comes out
// whole in the planes or is refused with the decoder's message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/failure.h"
#include "media/movie_decoder.h"
#include "tests/support/memory_input.h"

namespace {

constexpr std::int64_t kMostPixels = 256 * 256;
constexpr std::int64_t kMostFrames = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    test::MemoryInput input(data, size);
    if (input.context() == nullptr) return 0;
    MovieDecoderOptions options;
    options.frames = kMostFrames;
    options.most_pixels = kMostPixels;
    try {
        MovieDecoder decoder(input.context(), "fuzz input", options);
        const std::int64_t luma = std::int64_t{decoder.width()} * decoder.height();
        if (decoder.width() < 1 || decoder.height() < 1 || luma > kMostPixels) std::abort();
        const std::size_t chroma = static_cast<std::size_t>(decoder.width() / 2) * (decoder.height() / 2);
        std::vector<std::uint8_t> y(static_cast<std::size_t>(luma));
        std::vector<std::uint8_t> u(chroma);
        std::vector<std::uint8_t> v(chroma);
        while (decoder.ReadFrame(y.data(), u.data(), v.data())) {
        }
        if (decoder.frames_read() > kMostFrames) std::abort();
        static_cast<void>(decoder.colour_description());
    } catch (const Failure&) {
    }
    return 0;
}
