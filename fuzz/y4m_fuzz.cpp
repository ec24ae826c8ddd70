// The y4m importer's reader on any stream: its header is refused with a message or read, and
// every frame is read whole or refused as cut short.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/failure.h"
#include "tools/luvtool/y4m.h"

namespace {

// Frames larger than this are read no further: the reader would only be asked to fill big buffers.
constexpr std::int64_t kLargestLuma = std::int64_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    if (size == 0) return 0;
    std::FILE* stream = ::fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (stream == nullptr) return 0;
    try {
        Y4mReader reader(stream, "fuzz.y4m");
        const std::int64_t luma = Y4mLumaSize(reader.format());
        const std::int64_t chroma = Y4mChromaSize(reader.format());
        if (luma > 0 && luma <= kLargestLuma) {
            std::vector<std::uint8_t> y(static_cast<std::size_t>(luma));
            std::vector<std::uint8_t> u(static_cast<std::size_t>(chroma));
            std::vector<std::uint8_t> v(static_cast<std::size_t>(chroma));
            while (reader.ReadFrame(y.data(), u.data(), v.data())) {
            }
        }
        static_cast<void>(Y4mHeaderLine(reader.format()));
    } catch (const Failure&) {
    }
    std::fclose(stream);
    return 0;
}
