#pragma once

#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media/movie_decoder.h"
#include "media/ratio.h"

namespace lumora {

// Opening a movie and what its container tells before any frame is decoded: the first video
// stream, whether it is an image sequence, where its input ends, its length and the number of
// frames to expect. Shared by MovieDecoder and CountMovieFrames.

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using FormatPointer = std::unique_ptr<AVFormatContext, FormatCloser>;
using PacketPointer = std::unique_ptr<AVPacket, PacketFreer>;

// The movie as the messages name it: "standard input" for "-".
std::string ShownName(const std::string& file_name);

struct OpenedMovie {
    FormatPointer format;
    AVStream* stream = nullptr;  // the first video stream; every other stream is discarded
};

// Local files only: a playlist or a concatenation list in the file is not followed onto the network.
// Throws lumora::Failure naming the file and FFmpeg's reason, or saying it holds no video stream.
OpenedMovie OpenMovie(const std::string& file_name);
// The caller's bytes may come from anywhere: no file or other input they name is opened. `name`
// stands for the movie in the messages.
OpenedMovie OpenMovie(AVIOContext* input, const std::string& name);

// A numbered image sequence read through FFmpeg's image reader, which ends the movie at a missing
// member (an error reading it, or no more members where its search for the last one stopped).
bool IsImageSequence(const OpenedMovie& movie, const std::string& file_name);

// Whether a read's `result` ends the movie's input: its end, or for an image sequence any error,
// since FFmpeg's reader ends a sequence at a missing member that way (see MovieDecoder::damage()).
bool InputEnded(int result, bool sequence);

// Whether the movie is an MPEG transport stream whose reading ended part of the way into one of its
// packets (the file was cut or is still being written). Checked where the reading ended.
bool EndsInsideATransportPacket(const OpenedMovie& movie);

// A rate or an aspect as a Ratio; 0:0 for one FFmpeg does not know.
Ratio RatioOf(AVRational value);

// Throws lumora::Failure for a start or a duration that reaches past the movie's end.
void CheckTimesFitTheMovie(const std::string& file_name, const MovieDecoderOptions& options,
                           const OpenedMovie& movie);

// The frames a decoder with `options` is expected to deliver, from the container's frame count or
// its length at `rate`; -1 when unknown (see MovieDecoder::frame_count()).
int64_t EstimateFrameCount(const OpenedMovie& movie, Ratio rate, const MovieDecoderOptions& options);

}  // namespace lumora
