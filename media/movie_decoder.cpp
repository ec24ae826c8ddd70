#include "media/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "base/failure.h"
#include "colour/scaler.h"
#include "media/decoded_frame_writer.h"
#include "media/ffmpeg_error.h"
#include "media/ffmpeg_log.h"
#include "media/frame_colours.h"
#include "media/frame_orientation.h"
#include "media/image_sequence.h"
#include "media/movie_probe.h"

namespace lumora {
namespace {

struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecPointer = std::unique_ptr<AVCodecContext, CodecFreer>;

// FFmpeg's AV_TIME_BASE_Q is a C compound literal, which C++ compilers need not accept.
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// A decoder's error that says the data was bad, not that decoding can't go on: the frame is left
// out and counted. Memory running out is a failure like any other.
bool IsDataError(int code) { return code != AVERROR(ENOMEM); }

// Errors one after another without a frame or a packet between them: a decoder that can't get
// past its error. Far more than the frames a decoder holds back.
constexpr int kMostErrorsInARow = 256;

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

struct MovieDecoder::State {
    std::string name;
    MovieDecoderOptions options;
    OpenedMovie movie;
    CodecPointer codec;
    PacketPointer packet;
    FramePointer frame;  // as the decoder gives it
    bool y4m = false;  // read from a YUV4MPEG2 stream
    bool sequence = false;  // a numbered image sequence
    // Made once the first frame gives the size and the colour.
    std::optional<DecodedFrameWriter> writer;
    std::string colour_description;
    // How the pictures are turned upright; when they are, the writer writes each frame into
    // `stored` (a frame's planes in the stored orientation, allocated once) and the planes are
    // turned from there into the caller's.
    FrameOrientation orientation;
    std::vector<uint8_t> stored;

    bool pending = false;  // `frame` holds the next frame to deliver
    bool input_ended = false;
    int64_t decoded = 0;  // frames out of the decoder, those before the start included
    int64_t delivered = 0;
    int64_t start_us = 0;
    int64_t end_us = INT64_MAX;

    int32_t source_width = 0;  // upright
    int32_t source_height = 0;
    int32_t width = 0;
    int32_t height = 0;
    // The frames as the file stores them, and the same scaled to the delivered size, before they
    // are turned.
    int32_t stored_source_width = 0;
    int32_t stored_source_height = 0;
    int32_t stored_width = 0;
    int32_t stored_height = 0;
    bool grey = false;
    Ratio rate;
    Ratio sample_aspect;
    Ratio display_aspect;
    int64_t expected = -1;

    // Takes the opened movie: decodes up to the first frame to deliver and describes it.
    void Begin(const std::string& movie_name, const MovieDecoderOptions& given, OpenedMovie opened);

    // What decoding met so far (see MovieDamage): frames delivered with concealed parts, frames
    // left out, a cut-short last packet.
    int64_t concealed = 0;
    int64_t undecodable = 0;
    bool cut_short = false;
    int errors_in_a_row = 0;

    Failure Fail(const std::string& what, int code) const {
        std::string message = ShownName(name) + ": " + what + ": " + FfmpegErrorText(code);
        const std::string detail = TakeFfmpegLogError();
        if (!detail.empty()) message += " (" + detail + ")";
        return Failure(message);
    }

    // A frame the decoder could not make: counted, and the decoding goes on with the next one.
    void CountUndecodable(int code) {
        if (!IsDataError(code) || ++errors_in_a_row > kMostErrorsInARow) {
            throw Fail("frame " + std::to_string(decoded) + " could not be decoded", code);
        }
        ++undecodable;
        TakeFfmpegLogError();  // the decoder's own words for it, which the count replaces
    }

    void OpenDecoder() {
        const AVCodecParameters* parameters = movie.stream->codecpar;
        const AVCodec* decoder = avcodec_find_decoder(parameters->codec_id);
        if (decoder == nullptr) {
            throw Failure(ShownName(name) + ": no decoder for its video (" + avcodec_get_name(parameters->codec_id) +
                          ")");
        }
        codec.reset(avcodec_alloc_context3(decoder));
        packet.reset(av_packet_alloc());
        frame.reset(av_frame_alloc());
        if (!codec || !packet || !frame) throw Failure("Memory allocation error");
        int result = avcodec_parameters_to_context(codec.get(), parameters);
        if (result < 0) throw Fail("could not set up its decoder", result);
        codec->pkt_timebase = movie.stream->time_base;
        codec->thread_count = 0;  // as many as there are cores
        if (options.most_pixels > 0) codec->max_pixels = options.most_pixels;
        // Threads within a frame, not across frames: a decoder working on several frames at once
        // hands a frame out before its concealment is done, without the flags that say it was
        // damaged, and damage must not pass unseen.
        codec->thread_type = FF_THREAD_SLICE;
        result = avcodec_open2(codec.get(), decoder, nullptr);
        if (result < 0) throw Fail("could not open its decoder", result);
    }

    int64_t Origin() const { return movie.stream->start_time != AV_NOPTS_VALUE ? movie.stream->start_time : 0; }

    void SeekToStart() {
        if (start_us <= 0) return;
        const int64_t target = Origin() + av_rescale_q(start_us, kMicroseconds, movie.stream->time_base);
        // To the key frame at or before the start; the frames between it and the start are decoded
        // and dropped. A movie that can't seek (a pipe) is decoded from its beginning instead.
        avformat_seek_file(movie.format.get(), movie.stream->index, INT64_MIN, target, target, 0);
    }

    // The next frame out of the decoder into `frame`; false after the last. A frame that can't be
    // decoded is counted and skipped.
    bool DecodeNext() {
        for (;;) {
            int result = avcodec_receive_frame(codec.get(), frame.get());
            if (result == 0) {
                ++decoded;
                errors_in_a_row = 0;
                return true;
            }
            if (result == AVERROR_EOF) return false;
            if (result != AVERROR(EAGAIN)) {
                CountUndecodable(result);
                continue;
            }
            if (input_ended) return false;
            result = av_read_frame(movie.format.get(), packet.get());
            if (InputEnded(result, sequence)) {
                if (EndsInsideATransportPacket(movie)) cut_short = true;
                // The decoder still holds the frames it delays (reordered ones); this lets them out.
                input_ended = true;
                avcodec_send_packet(codec.get(), nullptr);
                continue;
            }
            if (result < 0) throw Fail("could not be read", result);
            if (packet->stream_index == movie.stream->index) {
                // A packet shorter than the container says: the file ends inside it.
                if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) cut_short = true;
                result = avcodec_send_packet(codec.get(), packet.get());
                av_packet_unref(packet.get());
                if (result < 0) {
                    CountUndecodable(result);
                } else {
                    errors_in_a_row = 0;
                }
            } else {
                av_packet_unref(packet.get());
            }
        }
    }

    int64_t FrameTimeUs() const {
        const int64_t timestamp = frame->best_effort_timestamp;
        if (timestamp != AV_NOPTS_VALUE) {
            return av_rescale_q(timestamp - Origin(), movie.stream->time_base, kMicroseconds);
        }
        // Without timestamps the frames are taken as evenly spaced.
        const AVRational per_second = rate.given() ? AVRational{rate.numerator, rate.denominator} : AVRational{25, 1};
        return av_rescale_q(decoded - 1, av_inv_q(per_second), kMicroseconds);
    }

    // The next frame inside the start, duration and frame limits into `frame`.
    bool NextWanted() {
        if (options.frames > 0 && delivered >= options.frames) return false;
        while (DecodeNext()) {
            const int64_t time = FrameTimeUs();
            if (time >= end_us) return false;
            if (time >= start_us) return true;
            av_frame_unref(frame.get());
        }
        return false;
    }

    void Describe() {
        stored_source_width = frame->width;
        stored_source_height = frame->height;
        const bool quarter = orientation.quarter_turn();
        source_width = quarter ? stored_source_height : stored_source_width;
        source_height = quarter ? stored_source_width : stored_source_height;
        width = options.width > 0 ? options.width : source_width;
        height = options.height > 0 ? options.height : source_height;
        stored_width = quarter ? height : width;
        stored_height = quarter ? width : height;
        grey = options.grey || !HasColour(frame->format);
        AVRational sample = av_guess_sample_aspect_ratio(movie.format.get(), movie.stream, frame.get());
        if (sample.num <= 0 || sample.den <= 0) sample = AVRational{1, 1};
        int num = 0;
        int den = 0;
        av_reduce(&num, &den, static_cast<int64_t>(stored_source_width) * sample.num,
                  static_cast<int64_t>(stored_source_height) * sample.den, INT_MAX);
        // A quarter turn turns the pixels' shape and the picture's with them.
        sample_aspect = quarter ? RatioOf(av_inv_q(sample)) : RatioOf(sample);
        display_aspect = quarter ? Ratio{den, num} : Ratio{num, den};
        if (!orientation.upright()) {
            const auto luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
            const auto chroma = grey ? 0 : static_cast<std::size_t>(width / 2) * static_cast<std::size_t>(height / 2);
            stored.resize(luma + 2 * chroma);
        }
    }

    void Deliver(uint8_t* y, uint8_t* u, uint8_t* v) {
        // Parts of the picture the decoder made up for data it could not use.
        if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0) ++concealed;
        if (frame->width != stored_source_width || frame->height != stored_source_height) {
            throw Failure(ShownName(name) + ": frame " + std::to_string(delivered) + " is " +
                          SizeText(frame->width, frame->height) + " where the frames before it are " +
                          SizeText(stored_source_width, stored_source_height) +
                          "; a movie's frames must keep one size");
        }
        if (orientation.upright()) {
            writer->Write(*frame, y, u, v);
            return;
        }
        const std::size_t luma = static_cast<std::size_t>(stored_width) * static_cast<std::size_t>(stored_height);
        const std::size_t chroma = (stored.size() - luma) / 2;
        uint8_t* const stored_y = stored.data();
        writer->Write(*frame, stored_y, stored_y + luma, stored_y + luma + chroma);
        TurnPlane(stored_y, stored_width, stored_height, y, orientation);
        if (grey) return;
        TurnPlane(stored_y + luma, stored_width / 2, stored_height / 2, u, orientation);
        TurnPlane(stored_y + luma + chroma, stored_width / 2, stored_height / 2, v, orientation);
    }
};

void MovieDecoder::State::Begin(const std::string& movie_name, const MovieDecoderOptions& given,
                                OpenedMovie opened) {
    name = movie_name;
    options = given;
    movie = std::move(opened);
    CheckTimesFitTheMovie(name, options, movie);
    start_us = std::llround(std::max(0.0, options.start_seconds) * AV_TIME_BASE);
    if (options.duration_seconds > 0) end_us = start_us + std::llround(options.duration_seconds * AV_TIME_BASE);
    y4m = std::strcmp(movie.format->iformat->name, "yuv4mpegpipe") == 0;
    sequence = IsImageSequence(movie, name);
    if (!options.keep_rotation) orientation = OrientationOfStream(*movie.stream);
    rate = RatioOf(av_guess_frame_rate(movie.format.get(), movie.stream, nullptr));
    OpenDecoder();
    SeekToStart();
    if (!NextWanted()) {
        if (options.start_seconds > 0) {
            char start[32];
            std::snprintf(start, sizeof start, "%g", options.start_seconds);
            throw Failure(ShownName(name) + ": no frame at or after " + start + " s");
        }
        throw Failure(ShownName(name) + ": no frame could be decoded");
    }
    pending = true;
    Describe();
    writer.emplace(ShownName(name), stored_source_width, stored_source_height, stored_width, stored_height, grey, y4m,
                   options.keep_range);
    colour_description = ColourDescription(writer->TakeColours(*frame), grey, options.keep_range);
    expected = EstimateFrameCount(movie, rate, options);
}

MovieDecoder::MovieDecoder(const std::string& file_name, const MovieDecoderOptions& options)
    : state_(std::make_unique<State>()) {
    state_->Begin(file_name, options, OpenMovie(file_name));
}

MovieDecoder::MovieDecoder(AVIOContext* input, const std::string& name, const MovieDecoderOptions& options)
    : state_(std::make_unique<State>()) {
    state_->Begin(name, options, OpenMovie(input, name));
}

MovieDecoder::~MovieDecoder() = default;

bool MovieDecoder::ReadFrame(uint8_t* y, uint8_t* u, uint8_t* v) {
    State& s = *state_;
    if (!s.pending && !s.NextWanted()) return false;
    s.pending = false;
    s.Deliver(y, u, v);
    av_frame_unref(s.frame.get());
    ++s.delivered;
    return true;
}

bool ReadsAnotherFrame(MovieDecoder& decoder) {
    const auto y_bytes = static_cast<std::size_t>(decoder.width()) * static_cast<std::size_t>(decoder.height());
    const std::size_t chroma_bytes =
        decoder.grey() ? 0 : static_cast<std::size_t>(decoder.width() / 2) * static_cast<std::size_t>(decoder.height() / 2);
    const auto scratch = std::make_unique_for_overwrite<uint8_t[]>(y_bytes + 2 * chroma_bytes);
    return decoder.ReadFrame(scratch.get(), scratch.get() + y_bytes, scratch.get() + y_bytes + chroma_bytes);
}

int32_t MovieDecoder::width() const { return state_->width; }
int32_t MovieDecoder::height() const { return state_->height; }
bool MovieDecoder::grey() const { return state_->grey; }
int32_t MovieDecoder::source_width() const { return state_->source_width; }
int32_t MovieDecoder::source_height() const { return state_->source_height; }
int MovieDecoder::rotation() const { return state_->orientation.clockwise; }
bool MovieDecoder::mirrored() const { return state_->orientation.mirrored; }

std::string MovieDecoder::rotation_line() const {
    if (state_->orientation.upright()) return {};
    return ShownName(state_->name) + ": " + DescribeOrientation(state_->orientation) +
           ", as its display matrix asks (--keep-rotation keeps the stored orientation)";
}

Ratio MovieDecoder::frame_rate() const { return state_->rate; }
Ratio MovieDecoder::sample_aspect() const { return state_->sample_aspect; }
Ratio MovieDecoder::display_aspect() const { return state_->display_aspect; }
int64_t MovieDecoder::frame_count() const { return state_->expected; }
const std::string& MovieDecoder::colour_description() const { return state_->colour_description; }
int64_t MovieDecoder::frames_read() const { return state_->delivered; }

MovieDamage MovieDecoder::damage() const {
    const State& s = *state_;
    MovieDamage damage;
    damage.frames = s.delivered + s.undecodable;
    damage.concealed = s.concealed;
    damage.undecodable = s.undecodable;
    damage.cut_short = s.cut_short;
    // The gap only matters once the reading got to it: a movie cut off earlier by its options
    // never reached it.
    if (s.sequence && s.input_ended) {
        std::optional<SequenceMembers> members = FindSequenceMembers(s.name);
        if (members && members->first_missing >= 0) damage.sequence_gap = members;
    }
    return damage;
}

std::vector<std::string> MovieDecoder::damage_lines() const {
    return DescribeMovieDamage(ShownName(state_->name), state_->name, damage());
}

}  // namespace lumora
