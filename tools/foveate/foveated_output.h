#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/luv_writer.h"
#include "media/movie_encoder.h"

namespace lumora {

// Where lumora-foveate's frames go: a LUV movie for a name ending in .luv, any other container
// through MovieEncoder. Either way the file appears under its name only once Finish succeeds.
class FoveatedOutput {
public:
    FoveatedOutput(const std::string& file_name, int32_t width, int32_t height, bool grey,
                   const EncoderSettings& settings);

    // Throws lumora::Failure naming the file.
    void WriteFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v);
    void Finish();

    // "LUV" or what MovieEncoder made of the frames ("H.264 (libx264, crf 18)").
    std::string description() const;

private:
    std::unique_ptr<LuvWriter> luv_;
    std::unique_ptr<MovieEncoder> movie_;
};

}  // namespace lumora
