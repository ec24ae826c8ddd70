#pragma once

#include <cstdint>
#include <string>

#include "base/log_file.h"
#include "playback/movie.h"

namespace lumora {

// A movie's size, colour and length, as lumora would play it: a LUV file's header, or what the
// decoder finds in any other movie (frames counted from its packets when the file does not say).
struct MovieShape {
    int width = 0;
    int height = 0;
    bool grey = false;
    std::int64_t frames = 0;
    double frame_rate = 0.0;  // 0 for a LUV file, which has none
};
MovieShape ShapeOfMovie(const std::string& file_name);

// One pass through a movie's frames, in order, as lumora plays them: a LUV file read from disk just
// ahead, any other movie decoded into memory in the display's colours. Printing is kept off the
// console; a failure's message carries the reason printed before it.
class MovieFrames {
public:
    // Throws lumora::Failure.
    explicit MovieFrames(const std::string& file_name);
    MovieFrames(const MovieFrames&) = delete;
    MovieFrames& operator=(const MovieFrames&) = delete;

    int width() const { return movie_.width(); }
    int height() const { return movie_.height(); }
    bool grey() const { return movie_.grey(); }
    int frames() const { return movie_.frames(); }
    double frame_rate() const { return movie_.frame_rate(); }

    // Moves to the next frame; false after the last. The planes stay valid until the next call.
    bool Next();
    // The current frame's planes (U and V for a colour movie only).
    const std::uint8_t* y() const { return movie_.YPlane(); }
    const std::uint8_t* u() const { return movie_.UPlane(); }
    const std::uint8_t* v() const { return movie_.VPlane(); }

private:
    LogFile log_;
    Movie movie_;
    std::int64_t given_ = 0;
};

}  // namespace lumora
