#pragma once

// Bytes in memory behind an I/O context of the caller's own, with read and seek callbacks, as a
// program that gets a movie from elsewhere than a file would make it: for MovieDecoder's tests and
// its fuzz target.

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace lumora::test {

class MemoryInput {
public:
    // Serves `size` bytes at `data`, which must outlive the input.
    MemoryInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(static_cast<std::int64_t>(size)) {
        Open();
    }
    // Serves its own copy of `bytes`.
    explicit MemoryInput(std::vector<std::uint8_t> bytes)
        : bytes_(std::move(bytes)), data_(bytes_.data()), size_(static_cast<std::int64_t>(bytes_.size())) {
        Open();
    }
    ~MemoryInput() {
        if (context_ == nullptr) return;
        av_freep(&context_->buffer);
        avio_context_free(&context_);
    }
    MemoryInput(const MemoryInput&) = delete;
    MemoryInput& operator=(const MemoryInput&) = delete;

    // Null when memory ran out.
    AVIOContext* context() const { return context_; }

private:
    static constexpr int kBufferSize = 4096;

    void Open() {
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
        if (buffer == nullptr) return;
        context_ = avio_alloc_context(buffer, kBufferSize, 0, this, Read, nullptr, Seek);
        if (context_ == nullptr) av_free(buffer);
    }

    static int Read(void* opaque, std::uint8_t* buffer, int size) {
        MemoryInput& input = *static_cast<MemoryInput*>(opaque);
        const std::int64_t count = std::min<std::int64_t>(size, input.size_ - input.at_);
        if (count <= 0) return AVERROR_EOF;
        std::memcpy(buffer, input.data_ + input.at_, static_cast<std::size_t>(count));
        input.at_ += count;
        return static_cast<int>(count);
    }

    // Any other `whence` than FFmpeg's four, and any place outside the bytes, is refused.
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence) {
        MemoryInput& input = *static_cast<MemoryInput*>(opaque);
        std::int64_t target = 0;
        switch (whence & ~AVSEEK_FORCE) {
            case AVSEEK_SIZE:
                return input.size_;
            case SEEK_SET:
                target = offset;
                break;
            case SEEK_CUR:
                target = input.at_ + offset;
                break;
            case SEEK_END:
                target = input.size_ + offset;
                break;
            default:
                return AVERROR(EINVAL);
        }
        if (target < 0 || target > input.size_) return AVERROR(EINVAL);
        input.at_ = target;
        return target;
    }

    std::vector<std::uint8_t> bytes_;
    const std::uint8_t* data_ = nullptr;
    std::int64_t size_ = 0;
    std::int64_t at_ = 0;
    AVIOContext* context_ = nullptr;
};

}  // namespace lumora::test
