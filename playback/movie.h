#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "playback/frame_stepper.h"
#include "files/luv.h"
#include "media/decoded_luv_movie.h"

namespace lumora {

class LogFile;
class MovieStream;

// Where a movie's frames are played from.
enum class MovieReading {
    // A LUV movie from memory, loaded whole, when it fits in the memory available with a margin to
    // spare, otherwise from disk; a decoded movie decoded as it plays.
    Automatic,
    // From disk, read ahead of playback, whatever the movie's size; a decoded movie decoded as it
    // plays.
    Streamed,
    // A decoded movie decoded whole before it plays, so that nothing is decoded during the run; a
    // LUV movie as Automatic.
    Preloaded,
};

// A decoded movie held whole in memory (preloaded, or played in reverse, or from standard input,
// or with damage refused) that would not leave the margin a LUV movie keeps (see
// MovieNeedsStreaming) is refused before anything is allocated, with the memory it needs and the
// way to play it from disk instead. Throws lumora::Failure.
void CheckDecodedMovieFitsInMemory(const std::string& file_name, int64_t movie_bytes, int64_t available_bytes);

// The movie being played and the playback position. The frames are either all in memory or read
// from disk just ahead of playback (MovieStream); either way the planes of the current frame are
// handed out without copying.
class Movie {
public:
    Movie();
    ~Movie();  // frees what is still held; never throws
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // Reads the header (reporting the size before the long load), then every frame, or starts the
    // reading ahead of a streamed movie. A file without the LUV signature is decoded through FFmpeg
    // into the same frames (see DecodedLuvMovie), in the display's colours unless `decoding` keeps
    // its samples as stored, and with its damage warned of or, strict, refused. A decoded movie is
    // decoded as it plays (DecodedStreamSource), except where its frames are needed out of order or
    // before the run: preloaded, played in reverse, read from standard input (which can't be read
    // twice for a second pass) or strict (which refuses a damaged movie before it plays).
    // Throws lumora::Failure with the reader's message.
    void Load(LogFile& log, const std::string& file_name, int32_t loops, bool reverse,
              MovieReading reading = MovieReading::Automatic, const DecodingOptions& decoding = {});
    // Frees the frames. Throws lumora::Failure with the reader's message if that fails.
    void Release();

    // Advances to the next frame and counts the frame just shown. A streamed movie can fail here,
    // when its file changed or could not be read (lumora::Failure).
    void Step() { Step(1); }
    // Counts the frame just shown and advances `movie_frames` frames in the stepper's order: 0 holds
    // the frame for the next shown frame; more skips frames. Stops stepping once the passes are
    // used up.
    void Step(int64_t movie_frames);
    // Step for a screen that does not wait for the movie: where a decoded movie's next frame is not
    // decoded yet, the frame being shown is held instead (counted in late_holds()). Returns the
    // movie frames stepped past, fewer than `movie_frames` after a hold.
    int64_t StepUnlessLate(int64_t movie_frames);
    // Shows frame `index` of a movie held in memory, out of the stepper's order, and counts it as
    // shown: a replay of what a live run showed. Throws for a streamed movie, whose frames are read
    // ahead in the stepper's order.
    void ShowFrame(int32_t index);

    // Mutable because a source pyramid borrows the plane as its level 0 (the pyramid never writes
    // level 0). A streamed movie's planes stay valid until the next Step.
    uint8_t* YPlane() const { return y_plane_; }
    // For a colour movie only.
    uint8_t* UPlane() const { return u_plane_; }
    uint8_t* VPlane() const { return v_plane_; }
    int64_t YPlaneSize() const { return LuvYPlaneSize(&luv_); }
    int64_t UPlaneSize() const { return LuvUPlaneSize(&luv_); }
    int64_t VPlaneSize() const { return LuvVPlaneSize(&luv_); }

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    bool grey() const { return grey_; }
    int32_t frames() const { return frames_; }
    // Frames shown since loading (a held movie frame counts once per showing).
    int32_t frames_shown() const { return frames_shown_; }
    // Frames per second the movie file gives for itself: a decoded movie's rate; 0 for a LUV file,
    // which has none.
    double frame_rate() const { return frame_rate_; }
    // A decoded movie whose frame durations vary: frame_rate() is its average.
    bool variable_frame_rate() const { return variable_frame_rate_; }
    const FrameStepper& stepper() const { return stepper_; }
    bool streamed() const { return stream_ != nullptr; }
    // Decoded as it plays: the decoder may fall behind the screen.
    bool decoded_as_played() const;
    // Calls of StepUnlessLate that held the frame being shown because the next was not decoded yet.
    int64_t late_holds() const { return late_holds_; }

private:
    void LoadIntoMemory(const std::string& file_name);
    // Points the planes at the stepper's current frame.
    void TakeCurrentFrame();

    int32_t width_ = 0;
    int32_t height_ = 0;
    bool grey_ = false;
    int32_t frames_ = 0;
    int32_t frames_shown_ = 0;
    int64_t late_holds_ = 0;
    double frame_rate_ = 0.0;
    bool variable_frame_rate_ = false;
    LuvFile luv_;  // with a streamed movie, the header only
    std::unique_ptr<MovieStream> stream_;
    FrameStepper stepper_;
    uint8_t* y_plane_ = nullptr;
    uint8_t* u_plane_ = nullptr;
    uint8_t* v_plane_ = nullptr;
};

}  // namespace lumora
