#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumora {

// The bytes a TCP gaze client sends: per sample x and y as 32-bit signed big-endian integers, back
// to back, arriving in pieces of any size. Received bytes are written at free_space() and counted
// with Arrived; TakeNewest keeps the newest whole sample and leaves the bytes of a partial one for
// the next receive to complete. No sockets here, so the decoding can be driven from anywhere.
class GazeSampleStream {
public:
    static constexpr std::size_t kSampleSize = 8;

    // Where the next receive writes, and how many bytes fit there; after TakeNewest (or at the
    // start) less than one sample is kept, so there is room for many.
    std::uint8_t* free_space() { return bytes_.data() + size_; }
    std::size_t room() const { return bytes_.size() - size_; }
    // `count` bytes, at most room(), were written at free_space().
    void Arrived(std::size_t count) { size_ += count; }

    // The last whole sample that has arrived into x and y; it and every sample before it are
    // dropped. False, x and y untouched, when no whole sample is there.
    bool TakeNewest(std::int32_t& x, std::int32_t& y);

    // The bytes kept: after TakeNewest fewer than kSampleSize.
    std::size_t buffered() const { return size_; }

private:
    // Room for many samples so that a backlog drains in few receives.
    std::array<std::uint8_t, 64 * kSampleSize> bytes_{};
    std::size_t size_ = 0;
};

}  // namespace lumora
