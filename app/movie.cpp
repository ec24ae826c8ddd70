#include "app/movie.h"

#include <cstdio>

#include "base/failure.h"
#include "base/log_file.h"

namespace lumora {

Movie::~Movie() {
    if (!FreeLuvFile(&luv_)) std::printf("Could not release the movie: %s\n", luv_.error);
}

void Movie::Load(LogFile& log, const std::string& file_name, int32_t loops, bool reverse) {
    log.Print("Reading \"%s\" header...\n", file_name.c_str());
    if (!ReadLuvHeader(&luv_, file_name.c_str())) throw Failure(luv_.error);
    width_ = luv_.width;
    height_ = luv_.height;
    frames_ = luv_.frames;
    grey_ = luv_.grey == 1;
    frames_shown_ = 0;
    log.Print("%d X %d, %d bpp, %d frames\n", width_, height_, grey_ ? 8 : 12, frames_);
    log.Print("Loading frames into memory...\n");
    if (!ReadLuvFile(&luv_, file_name.c_str())) throw Failure(luv_.error);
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
