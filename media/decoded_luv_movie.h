#pragma once

#include <memory>
#include <string>

#include "files/luv.h"
#include "media/movie_decoder.h"

namespace lumora {

class LogFile;

// How a movie that is not a LUV file is taken in.
struct DecodingOptions {
    // The samples as stored, without the conversion to the display's colours (see
    // MovieDecoderOptions).
    bool keep_range = false;
    // The pictures as stored, not turned upright as the movie's display matrix asks (see
    // MovieDecoderOptions).
    bool keep_rotation = false;
    // Damage found while decoding (see MovieDamage) fails the load instead of a warning.
    bool strict = false;
};

// A movie in a format FFmpeg's libraries read, loaded into the same in-memory LuvFile as a LUV
// movie and in the LUV reader's two steps: first what a header would say (size, grey, frame count),
// then every frame. Whoever plays the LuvFile can't tell the two apart.
//
// A file that FFmpeg can't decode either is no movie at all, and fails as the LUV reader failed on
// it: with "Bad LUV signature", after a console line with the file and FFmpeg's reason (printed as
// LogFile::PrintFailureReason prints, on the stream of the failure message).
class DecodedLuvMovie {
public:
    // Opens the movie, counts its frames and stores width, height, frames and grey in `luv` as
    // ReadLuvHeader does. The frame count takes a quick pass through the file, without decoding.
    // A movie turned upright says so in a line (MovieDecoder::rotation_line).
    DecodedLuvMovie(LogFile& log, const std::string& file_name, LuvFile* luv, const DecodingOptions& options = {});
    ~DecodedLuvMovie();
    DecodedLuvMovie(const DecodedLuvMovie&) = delete;
    DecodedLuvMovie& operator=(const DecodedLuvMovie&) = delete;

    // AllocateLuvFile (its failure throws its message), then every frame decoded into its planes,
    // with a progress bar on a terminal. A movie that gives fewer frames than were counted keeps
    // those it gave (`luv`'s frames), one that gives more keeps the counted ones; a line says so.
    // Damage the decoding met (concealed or undecodable frames, a file cut short, a gap in an image
    // sequence) is said in a "Warning: " line per finding, or with the strict option fails the load
    // as an undecodable file fails, the findings as its reason.
    // Once `stop` returns true the decoding ends early and leaves the remaining frames unfilled: for
    // a run that is asked to end before it shows any frame.
    void ReadFrames(bool (*stop)() = nullptr);

    // The frames per second the movie gives for itself; 0 when it gives none. For a movie whose
    // frame durations vary (see MovieFrameTiming::varies), its average rate, so that a movie played
    // or written at that rate keeps its length; the constructor says so in a line.
    double frame_rate() const;
    bool variable_frame_rate() const { return timing_.varies(); }

    // Instead of ReadFrames: the decoder, opened and not read yet, for whoever decodes the frames as
    // they are played, and the options it was opened with (to open the movie again).
    std::unique_ptr<MovieDecoder> TakeDecoder();
    const MovieDecoderOptions& decoder_options() const { return decoder_options_; }

private:
    LogFile& log_;
    std::string file_name_;
    LuvFile* luv_;
    bool strict_;
    MovieDecoderOptions decoder_options_;
    MovieFrameTiming timing_;
    std::unique_ptr<MovieDecoder> decoder_;
};

}  // namespace lumora
