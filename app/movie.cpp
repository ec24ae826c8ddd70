#include "app/movie.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "base/failure.h"
#include "base/log_file.h"
#include "media/decoded_luv_movie.h"
#include "platform/stop_signals.h"

namespace lumora {

Movie::~Movie() {
    if (!FreeLuvFile(&luv_)) std::printf("Could not release the movie: %s\n", luv_.error);
}

void Movie::Load(LogFile& log, const std::string& file_name, int32_t loops, bool reverse) {
    log.Print("Reading \"%s\" header...\n", file_name.c_str());
    // A file without the LUV signature may still be a movie that FFmpeg decodes into the same frames.
    std::optional<DecodedLuvMovie> decoded;
    if (!ReadLuvHeader(&luv_, file_name.c_str())) {
        if (std::strcmp(luv_.error, kBadLuvSignature) != 0) throw Failure(luv_.error);
        decoded.emplace(log, file_name, &luv_);
    }
    width_ = luv_.width;
    height_ = luv_.height;
    frames_ = luv_.frames;
    grey_ = luv_.grey == 1;
    frames_shown_ = 0;
    log.Print("%d X %d, %d bpp, %d frames\n", width_, height_, grey_ ? 8 : 12, frames_);
    log.Print("Loading frames into memory...\n");
    if (decoded) {
        // Stopped early by SIGINT or SIGTERM, the run ends before its first frame.
        decoded->ReadFrames(StopRequested);
        frames_ = luv_.frames;
    } else if (!ReadLuvFile(&luv_, file_name.c_str())) {
        throw Failure(luv_.error);
    }
    stepper_ = FrameStepper(frames_, loops, reverse);
}

void Movie::Release() {
    if (!FreeLuvFile(&luv_)) throw Failure(luv_.error);
}

void Movie::Step() {
    stepper_.Step();
    ++frames_shown_;
}

}  // namespace lumora
