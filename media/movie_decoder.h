#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/movie_damage.h"
#include "media/ratio.h"

struct AVIOContext;  // FFmpeg's I/O context, for movies read through the caller's own callbacks

namespace lumora {

struct MovieDecoderOptions {
    // Every frame scaled to width x height (the size turned upright, see rotation()); 0 x 0 keeps
    // the movie's own size.
    int32_t width = 0;
    int32_t height = 0;
    // Y planes only, even from a colour movie. A movie without colour is decoded grey anyway.
    bool grey = false;
    // The first frame delivered is the first one shown at or after `start_seconds` from the start.
    double start_seconds = 0;
    // Frames shown from `start_seconds` to before `start_seconds + duration_seconds`; 0: to the end.
    double duration_seconds = 0;
    // At most this many frames; 0: no limit.
    int64_t frames = 0;
    // The samples as the movie stores them, without the conversion to full-range BT.601: for movies
    // whose stored values are meant to reach the display's conversion as they are.
    bool keep_range = false;
    // The pictures as stored, not turned upright as the display matrix of the movie's video stream
    // asks (see rotation()).
    bool keep_rotation = false;
    // Frames of more pixels than this are refused before they are decoded; 0: only FFmpeg's own
    // limit. For bytes from an untrusted source, whose headers may claim any size.
    int64_t most_pixels = 0;
};

// Frames of the first video stream of any movie FFmpeg's libraries read: a container (mp4, mkv,
// mov, avi, y4m, ...), an image sequence given as a pattern such as frames/img%04d.png, or "-" for
// standard input. Each frame comes out as LUV stores it: a Y plane of width x height bytes and, for
// colour, U and V planes of (width / 2) x (height / 2) bytes, rows without gaps.
//
// Colours come out as the display's conversion takes them: full-range BT.601 (grey: full range),
// converted from the range and matrix the stream is tagged with, or, untagged, the ones FFmpeg's
// conventions give it: limited range, BT.709 from 720 lines up and BT.601 below; full range for grey
// pictures, JPEG and y4m (BT.601). The conversion is exact arithmetic on the 8-bit samples (see
// YuvColourConversion), so a movie that already is full-range BT.601 comes through byte for byte,
// and a 4:2:0 or grey 8-bit movie at its own size goes through nothing else. Other pixel formats
// and scaling go through libswscale (bicubic) first, keeping the stored range and matrix; RGB and
// palette pictures become full-range BT.601. For an odd width or height the chroma planes drop the
// extra last column or row that a 4:2:0 picture carries (LUV's chroma planes round the halves down).
//
// A movie whose container keeps a display matrix for the video stream (a phone's clip, stored on its
// side) comes out upright, as a player shows it: each plane in LUV's layout turned by the right
// angle the matrix asks and mirrored if it reflects (see FrameOrientation), the chroma planes turned
// as planes of their own size. Everything the decoder tells of the frames (size, aspects) is of the
// upright pictures, unless the options keep the stored orientation.
class MovieDecoder {
public:
    // Opens the movie and decodes up to its first frame to be delivered, so that the size and the
    // colour are certain. Throws lumora::Failure naming the file and FFmpeg's reason.
    explicit MovieDecoder(const std::string& file_name, const MovieDecoderOptions& options = {});
    // The same from the bytes of an I/O context the caller made (avio_alloc_context with its own
    // read and seek callbacks) and keeps until the decoder is gone; `name` stands for the movie in
    // the messages. Such a movie opens nothing else: a playlist or a list of files in it fails.
    MovieDecoder(AVIOContext* input, const std::string& name, const MovieDecoderOptions& options = {});
    ~MovieDecoder();
    MovieDecoder(const MovieDecoder&) = delete;
    MovieDecoder& operator=(const MovieDecoder&) = delete;

    // The frames delivered: the options' size, or the movie's own (upright).
    int32_t width() const;
    int32_t height() const;
    bool grey() const;
    // The movie's own size, upright, before any scaling.
    int32_t source_width() const;
    int32_t source_height() const;
    // How the stored pictures are turned to stand upright: clockwise degrees (0, 90, 180 or 270),
    // and whether they are mirrored left to right after that. 0 and not mirrored for a movie without
    // a display matrix, or with keep_rotation.
    int rotation() const;
    bool mirrored() const;
    // The line that says so, naming the file: "clip.mp4: rotated 90 degrees clockwise, as its display
    // matrix asks (--keep-rotation keeps the stored orientation)"; empty when nothing was turned.
    std::string rotation_line() const;
    Ratio frame_rate() const;
    // The shape of the movie's own pixels (1:1 when the file does not say) and of its picture.
    Ratio sample_aspect() const;
    Ratio display_aspect() const;
    // How many frames this decoder is expected to deliver, as far as the file's frame count or
    // duration tells before decoding, with the options applied; -1 when unknown. The true number
    // is frames_read() at the end.
    int64_t frame_count() const;
    // The colours read (from the first frame) and what became of them, for a report line:
    // "limited-range BT.709, converted to full-range BT.601", "full-range BT.601 (untagged), kept as
    // stored".
    const std::string& colour_description() const;

    // Writes the next frame into the planes (u and v are not touched for grey). False after the
    // last frame. A frame whose data can't be decoded is left out and counted (see damage()), as
    // players do; a failure to read the file, or a frame that changes the movie's size, throws
    // lumora::Failure.
    bool ReadFrame(uint8_t* y, uint8_t* u, uint8_t* v);
    int64_t frames_read() const;

    // The damage met in the frames read so far; an image sequence's gap counts once the reading has
    // come to the sequence's end.
    MovieDamage damage() const;
    // The same as lines naming the file (see DescribeMovieDamage); none for an undamaged movie.
    std::vector<std::string> damage_lines() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads the decoder's next frame into scratch memory, only to tell whether the movie has one more
// than a caller took. Throws as ReadFrame does.
bool ReadsAnotherFrame(MovieDecoder& decoder);

// The frames of a movie's first video stream, counted from its packets without decoding them: a
// quick pass through the file that gives, for the common formats, the number of frames a decoder
// delivers. Throws as the decoder's constructor does.
int64_t CountMovieFrames(const std::string& file_name);

// What the same pass finds of the frames' times: how long each is shown, from one frame's
// presentation time to the next one's (the last one's own duration is not known and not counted).
struct MovieFrameTiming {
    int64_t frames = 0;
    int64_t shortest_us = 0;  // 0 for fewer than two frames with times
    int64_t longest_us = 0;
    int64_t span_us = 0;      // from the first frame's time to the last one's

    // Durations that differ by more than a fifth: a variable frame rate, not a container's rounding.
    bool varies() const { return shortest_us > 0 && longest_us * 5 > shortest_us * 6; }
    // Frames per second over the whole movie: the frames shown per second of its span, counting the
    // last frame as long as the average one; 0 when not known.
    double average_rate() const;
};
MovieFrameTiming TimeMovieFrames(const std::string& file_name);

}  // namespace lumora
