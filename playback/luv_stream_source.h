#pragma once

#include <cstdint>
#include <string>

#include "files/luv_stream.h"
#include "playback/stream_source.h"

namespace lumora {

// A LUV movie's frames read from its file at any frame, with a regular check that the file is
// still the movie that was opened.
class LuvStreamSource final : public StreamSource {
public:
    // Opens the movie. Throws lumora::Failure with the reader's message.
    explicit LuvStreamSource(const std::string& file_name);
    ~LuvStreamSource() override;
    LuvStreamSource(const LuvStreamSource&) = delete;
    LuvStreamSource& operator=(const LuvStreamSource&) = delete;

    void Read(int32_t frame, uint8_t* bytes, const uint8_t* previous) override;

    const LuvFile& header() const { return file_.header; }

private:
    [[noreturn]] void ThrowFailure() const;

    const std::string file_name_;
    LuvStream file_;
    std::int64_t last_check_us_ = 0;  // of the monotonic clock
};

}  // namespace lumora
