#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/movie_decoder.h"
#include "playback/stream_source.h"

namespace lumora {

// A decoded movie's frames, decoded as they are played: one pass after another from the movie's
// start, a new decoder for each pass after the first, so that every pass gives the same frames.
//
// The frame count is the one counted before playing. A movie that gives fewer frames shows its last
// one in place of the rest; one that gives more is cut to the count. The first pass says either in
// a line, and the damage its decoding met in "Warning: " lines, as a movie loaded whole does.
class DecodedStreamSource final : public StreamSource {
public:
    // `decoder` is the movie opened with `options` and not read yet; `frames` were counted in it.
    DecodedStreamSource(std::string file_name, const MovieDecoderOptions& options,
                        std::unique_ptr<MovieDecoder> decoder, int32_t frames);
    ~DecodedStreamSource() override;

    void Read(int32_t frame, uint8_t* bytes, const uint8_t* previous) override;
    std::vector<std::string> TakeNotices() override;
    bool decoded() const override { return true; }

private:
    // Writes the decoder's next frame into `bytes`, or once the decoder has no more, `last` (the
    // frame before, when `bytes` does not hold it already).
    void DecodeNext(uint8_t* bytes, const uint8_t* last);
    void StartAgain();
    // The end of the first pass: whether the movie had more frames than counted, and its damage.
    void EndFirstPass();

    const std::string file_name_;
    const MovieDecoderOptions options_;
    std::unique_ptr<MovieDecoder> decoder_;
    const int32_t frames_;
    const std::int64_t y_bytes_;
    const std::int64_t chroma_bytes_;
    int32_t next_ = 0;         // the frame the next decoded one is
    int32_t decoded_ = 0;      // frames the decoder gave in this pass
    bool ran_out_ = false;     // the decoder has no more frames in this pass
    bool first_pass_ = true;
    std::vector<std::string> notices_;
};

}  // namespace lumora
