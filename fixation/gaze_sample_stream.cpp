/*
 * Decodes the newest whole gaze sample from the buffered bytes and shifts any trailing partial
 * sample to the front.
 */
#include "fixation/gaze_sample_stream.h"

#include <cstring>

namespace lumora {
namespace {

std::int32_t BigEndianInt32(const std::uint8_t* bytes) {
    // The bytes are assembled as unsigned so that no shift touches a sign bit; the cast then gives
    // the two's-complement value, so FF FF FF FE reads as -2.
    const std::uint32_t value = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    return static_cast<std::int32_t>(value);
}

}  // namespace

bool GazeSampleStream::TakeNewest(std::int32_t& x, std::int32_t& y) {
    // With 20 bytes kept, whole is 16. The newest sample is then bytes 8 to 15, and the 4 spare
    // bytes move to the front, leaving size_ at 4.
    const std::size_t whole = size_ - size_ % kSampleSize;
    if (whole == 0) return false;
    const std::uint8_t* newest = bytes_.data() + whole - kSampleSize;
    x = BigEndianInt32(newest);
    y = BigEndianInt32(newest + 4);
    std::memmove(bytes_.data(), bytes_.data() + whole, size_ - whole);
    size_ -= whole;
    return true;
}

}  // namespace lumora
