// The TCP gaze client's byte stream as the network driver decodes it, arriving in pieces of any
// size: the input is a series of pieces, each a length byte and that many bytes (the last one cut
// short where the input ends). After every piece the stream gives the newest whole sample, which
// must be the last 8 bytes before the end of the whole samples sent so far, decoded big-endian.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fixation/gaze_sample_stream.h"

namespace {

std::int32_t Reference(const std::uint8_t* bytes) {
    return static_cast<std::int32_t>((std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                     (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using lumora::GazeSampleStream;
    GazeSampleStream stream;
    std::vector<std::uint8_t> sent;
    std::size_t taken = 0;  // bytes of `sent` that whole samples already taken covered
    std::size_t at = 0;
    while (at < size) {
        // One receive delivers at most what fits; the driver asks for no more than room().
        const std::size_t length = data[at];
        ++at;
        const std::size_t wanted = std::min(length, size - at);
        const std::size_t piece = std::min(wanted, stream.room());
        std::memcpy(stream.free_space(), data + at, piece);
        stream.Arrived(piece);
        sent.insert(sent.end(), data + at, data + at + piece);
        at += wanted;

        std::int32_t x = 7;
        std::int32_t y = 9;
        const std::size_t whole = sent.size() - sent.size() % GazeSampleStream::kSampleSize;
        if (stream.TakeNewest(x, y)) {
            if (whole == taken) std::abort();
            const std::uint8_t* newest = sent.data() + whole - GazeSampleStream::kSampleSize;
            if (x != Reference(newest) || y != Reference(newest + 4)) std::abort();
            taken = whole;
        } else if (whole != taken || x != 7 || y != 9) {
            std::abort();
        }
        if (stream.buffered() != sent.size() - taken || stream.buffered() >= GazeSampleStream::kSampleSize) {
            std::abort();
        }
    }
    return 0;
}
