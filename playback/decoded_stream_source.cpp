#include "playback/decoded_stream_source.h"

#include <cstring>
#include <utility>

#include "base/failure.h"

namespace lumora {

DecodedStreamSource::DecodedStreamSource(std::string file_name, const MovieDecoderOptions& options,
                                         std::unique_ptr<MovieDecoder> decoder, int32_t frames)
    : file_name_(std::move(file_name)),
      options_(options),
      decoder_(std::move(decoder)),
      frames_(frames),
      y_bytes_(static_cast<std::int64_t>(decoder_->width()) * decoder_->height()),
      chroma_bytes_(decoder_->grey() ? 0 : static_cast<std::int64_t>(decoder_->width() / 2) * (decoder_->height() / 2)) {}

DecodedStreamSource::~DecodedStreamSource() = default;

void DecodedStreamSource::Read(int32_t frame, uint8_t* bytes, const uint8_t* previous) {
    // Back to an earlier frame: the next pass of the movie. Decoders read forwards only, and a new
    // one from the start gives the same frames as the first did.
    if (frame < next_) StartAgain();
    // Frames passed over are decoded all the same (the stream takes every frame in its order, so
    // this is for a caller that skips).
    const uint8_t* last = previous;
    while (next_ < frame) {
        DecodeNext(bytes, last);
        last = bytes;
    }
    DecodeNext(bytes, last);
    if (first_pass_ && next_ == frames_) EndFirstPass();
}

void DecodedStreamSource::DecodeNext(uint8_t* bytes, const uint8_t* last) {
    if (!ran_out_) {
        uint8_t* u = bytes + y_bytes_;
        if (decoder_->ReadFrame(bytes, u, u + chroma_bytes_)) {
            ++next_;
            ++decoded_;
            return;
        }
        ran_out_ = true;
        if (first_pass_) {
            notices_.push_back(file_name_ + ": " + std::to_string(decoded_) + " of the " + std::to_string(frames_) +
                               " frames counted could be decoded; the last of them is shown in place of the rest");
        }
    }
    if (last == nullptr) throw Failure(file_name_ + ": no frame could be decoded");
    if (last != bytes) std::memcpy(bytes, last, static_cast<std::size_t>(y_bytes_ + 2 * chroma_bytes_));
    ++next_;
}

void DecodedStreamSource::StartAgain() {
    decoder_.reset();
    decoder_ = std::make_unique<MovieDecoder>(file_name_, options_);
    next_ = 0;
    decoded_ = 0;
    ran_out_ = false;
}

void DecodedStreamSource::EndFirstPass() {
    first_pass_ = false;
    if (!ran_out_ && ReadsAnotherFrame(*decoder_)) {
        notices_.push_back(file_name_ + ": more frames than the " + std::to_string(frames_) +
                           " counted; the rest are left out");
    }
    for (const std::string& line : decoder_->damage_lines()) notices_.push_back("Warning: " + line);
}

std::vector<std::string> DecodedStreamSource::TakeNotices() {
    std::vector<std::string> notices;
    notices.swap(notices_);
    return notices;
}

}  // namespace lumora
