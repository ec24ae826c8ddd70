/*
 * Reports a movie's shape and steps through its frames for the Python layer. ShapeOfMovie reads a
 * LUV header first and falls back to the decoder only when that read fails on the signature.
 * MovieFrames loads the movie streamed, with printing kept off the console, and Next moves one
 * frame per call.
 */
#include "python/src/python_movie.h"

#include <cstring>

#include "base/failure.h"
#include "files/luv.h"
#include "media/movie_decoder.h"
#include "python/src/last_kept_line.h"

namespace lumora {

MovieShape ShapeOfMovie(const std::string& file_name) {
    LuvFile luv;
    MovieShape shape;
    if (ReadLuvHeader(&luv, file_name.c_str())) {
        shape.width = luv.width;
        shape.height = luv.height;
        shape.grey = luv.grey == 1;
        shape.frames = luv.frames;
        return shape;
    }
    // Any other LUV error stops here with the file's name; only a wrong signature means it is not
    // a LUV file at all.
    if (std::strcmp(luv.error, kBadLuvSignature) != 0) throw Failure(file_name + ": " + luv.error);
    MovieDecoder decoder(file_name);
    shape.width = decoder.width();
    shape.height = decoder.height();
    shape.grey = decoder.grey();
    // A negative count means the decoder does not know it, so the frames are counted.
    shape.frames = decoder.frame_count() >= 0 ? decoder.frame_count() : CountMovieFrames(file_name);
    const Ratio rate = decoder.frame_rate();
    // 0 when the movie gives no rate.
    shape.frame_rate = rate.given() ? static_cast<double>(rate.numerator) / rate.denominator : 0.0;
    return shape;
}

MovieFrames::MovieFrames(const std::string& file_name) {
    log_.set_console(false);
    try {
        movie_.Load(log_, file_name, 1, false, MovieReading::Streamed);
    } catch (const Failure& failure) {
        // The reason printed before the failure goes on the line before it, and the file's name
        // before both unless one of them gives it.
        const std::string last_line = TakeLastKeptLine(log_);
        // Lines beginning with Reading " or Loading, or containing " X ", count as progress, not
        // as a reason.
        const bool progress = last_line.rfind("Reading \"", 0) == 0 || last_line.rfind("Loading ", 0) == 0 ||
                              last_line.find(" X ") != std::string::npos;
        std::string message = failure.what();
        if (!last_line.empty() && !progress) message = last_line + "\n" + message;
        if (message.find(file_name) == std::string::npos) message = file_name + "\n" + message;
        throw Failure(message);
    }
    // Lines kept during a good load are taken and dropped.
    log_.TakeKeptLines();
}

bool MovieFrames::Next() {
    if (given_ >= movie_.frames()) return false;
    // The first call stays on the frame loaded. For 3 frames, calls return true three times and
    // then false, stepping twice.
    if (given_ > 0) movie_.Step();
    ++given_;
    return true;
}

}  // namespace lumora
