// The movie decoder on any bytes, read through FFmpeg's own demuxers and decoders from memory: an
// I/O context whose read and seek callbacks serve the input. The decoder is asked for a few small
// frames (a pixel limit keeps a header's claimed size from costing time), each of which comes out
// whole in the planes or is refused with the decoder's message.
extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/failure.h"
#include "media/movie_decoder.h"

namespace {

constexpr int kBufferSize = 4096;
constexpr std::int64_t kMostPixels = 256 * 256;
constexpr std::int64_t kMostFrames = 4;

struct Input {
    const std::uint8_t* data;
    std::int64_t size;
    std::int64_t at = 0;
};

int Read(void* opaque, std::uint8_t* buffer, int size) {
    Input& input = *static_cast<Input*>(opaque);
    const std::int64_t count = std::min<std::int64_t>(size, input.size - input.at);
    if (count <= 0) return AVERROR_EOF;
    std::memcpy(buffer, input.data + input.at, static_cast<std::size_t>(count));
    input.at += count;
    return static_cast<int>(count);
}

std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
    Input& input = *static_cast<Input*>(opaque);
    std::int64_t target = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return input.size;
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = input.at + offset;
            break;
        case SEEK_END:
            target = input.size + offset;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (target < 0 || target > input.size) return AVERROR(EINVAL);
    input.at = target;
    return target;
}

struct ContextFreer {
    void operator()(AVIOContext* context) const {
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    Input input{data, static_cast<std::int64_t>(size)};
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    if (buffer == nullptr) return 0;
    AVIOContext* raw = avio_alloc_context(buffer, kBufferSize, 0, &input, Read, nullptr, Seek);
    if (raw == nullptr) {
        av_free(buffer);
        return 0;
    }
    const std::unique_ptr<AVIOContext, ContextFreer> context(raw);
    MovieDecoderOptions options;
    options.frames = kMostFrames;
    options.most_pixels = kMostPixels;
    try {
        MovieDecoder decoder(context.get(), "fuzz input", options);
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
