/*
 * Picks the writer once, from the output name, then forwards every frame and the final commit to
 * it; exactly one of luv_ and movie_ is set.
 */
#include "tools/foveate/foveated_output.h"

#include "base/failure.h"
#include "tools/arguments/file_names.h"

namespace lumora {

FoveatedOutput::FoveatedOutput(const std::string& file_name, int32_t width, int32_t height, bool grey,
                               const EncoderSettings& settings) {
    if (IsLuvName(file_name)) {
        luv_ = std::make_unique<LuvWriter>();
        // LuvWriter reports through a bool and error(), turned here into a Failure so callers see
        // a single way of failing.
        if (!luv_->Open(file_name, width, height, grey)) throw Failure(luv_->error());
    } else {
        movie_ = std::make_unique<MovieEncoder>(file_name, width, height, grey, settings);
    }
}

void FoveatedOutput::WriteFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
    if (movie_) {
        movie_->WriteFrame(y, u, v);
    } else if (!luv_->WriteFrame(y, u, v)) {
        throw Failure(luv_->error());
    }
}

void FoveatedOutput::Finish() {
    if (movie_) {
        movie_->Finish();
    } else if (!luv_->Commit()) {
        throw Failure(luv_->error());
    }
}

std::string FoveatedOutput::description() const { return movie_ ? movie_->codec_description() : "LUV"; }

}  // namespace lumora
