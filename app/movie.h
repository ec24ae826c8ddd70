#pragma once

#include <cstdint>
#include <string>

#include "app/frame_stepper.h"
#include "files/luv.h"

namespace lumora {

class LogFile;

// The movie being played: the whole LUV file in memory and the playback position. The planes of
// the current frame are handed out without copying.
class Movie {
public:
    Movie() = default;
    ~Movie();  // frees what is still held; never throws
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // Reads the header (reporting the size before the long load), then every frame. Throws
    // lumora::Failure with the reader's message. A file without the LUV signature is decoded through
    // FFmpeg into the same frames (see DecodedLuvMovie).
    void Load(LogFile& log, const std::string& file_name, int32_t loops, bool reverse);
    // Frees the frames. Throws lumora::Failure with the reader's message if that fails.
    void Release();

    // Advances to the next frame and counts the frame just shown.
    void Step();

    // Mutable because a source pyramid borrows the plane as its level 0 (the pyramid never writes
    // level 0).
    uint8_t* YPlane() const { return luv_.y_planes[stepper_.current()]; }
    // For a colour movie only.
    uint8_t* UPlane() const { return luv_.u_planes[stepper_.current()]; }
    uint8_t* VPlane() const { return luv_.v_planes[stepper_.current()]; }
    int64_t YPlaneSize() const { return LuvYPlaneSize(&luv_); }
    int64_t UPlaneSize() const { return LuvUPlaneSize(&luv_); }
    int64_t VPlaneSize() const { return LuvVPlaneSize(&luv_); }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool grey() const { return grey_; }
    int32_t frames() const { return frames_; }
    int32_t frames_shown() const { return frames_shown_; }
    const FrameStepper& stepper() const { return stepper_; }

private:
    int32_t width_ = 0;
    int32_t height_ = 0;
    bool grey_ = false;
    int32_t frames_ = 0;
    int32_t frames_shown_ = 0;
    LuvFile luv_;
    FrameStepper stepper_;
};

}  // namespace lumora
