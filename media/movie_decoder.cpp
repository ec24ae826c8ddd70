#include "media/movie_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <optional>
#include <utility>

#include "base/failure.h"
#include "media/ffmpeg_error.h"
#include "media/ffmpeg_log.h"
#include "media/image_sequence.h"
#include "media/scaler.h"
#include "media/yuv_colours.h"

namespace lumora {
namespace {

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using FormatPointer = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPointer = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPointer = std::unique_ptr<AVPacket, PacketFreer>;

// FFmpeg's AV_TIME_BASE_Q is a C compound literal, which C++ compilers need not accept.
constexpr AVRational kMicroseconds{1, AV_TIME_BASE};

// FFmpeg's log would land between the program's own console lines: a damaged movie gives a line per
// broken block of every damaged frame, which would bury the one line that counts the damage. The
// log is kept instead of printed (see KeepFfmpegLog); its last error line becomes the detail of a
// failure, and what the decoder met is counted and reported by the program (MovieDamage).
void KeepFfmpegLogQuiet() {
    KeepFfmpegLog();
    TakeFfmpegLogError();  // whatever an earlier user left
}

// A decoder's error that says the data was bad, not that decoding can't go on: the frame is left
// out and counted. Memory running out is a failure like any other.
bool IsDataError(int code) { return code != AVERROR(ENOMEM); }

// Errors one after another without a frame or a packet between them: a decoder that can't get
// past its error. Far more than the frames a decoder holds back.
constexpr int kMostErrorsInARow = 256;

std::string ShownName(const std::string& file_name) { return file_name == "-" ? "standard input" : file_name; }

// "file:" keeps a name with a colon in it from being taken for a protocol.
std::string Url(const std::string& file_name) { return file_name == "-" ? "pipe:0" : "file:" + file_name; }

struct OpenedMovie {
    FormatPointer format;
    AVStream* stream = nullptr;
};

// Opens `raw` (null, or a context carrying the caller's I/O) at `url` and finds its first video
// stream; `protocols` are those a playlist or a concatenation list in the movie may open (FFmpeg's
// protocol_whitelist; empty: none). `shown` names the movie in the messages.
OpenedMovie OpenMovie(AVFormatContext* raw, const std::string& url, const char* protocols, const std::string& shown) {
    KeepFfmpegLogQuiet();
    AVDictionary* settings = nullptr;
    av_dict_set(&settings, "protocol_whitelist", protocols, 0);
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &settings);
    av_dict_free(&settings);
    if (opened < 0) throw Failure("Could not open " + shown + ": " + FfmpegErrorText(opened));
    OpenedMovie movie;
    movie.format.reset(raw);
    const int found = avformat_find_stream_info(raw, nullptr);
    if (found < 0) throw Failure("Could not read " + shown + ": " + FfmpegErrorText(found));
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        AVStream* stream = raw->streams[i];
        // A cover picture of a music file is no movie.
        const bool video = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
                           (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
        if (video && movie.stream == nullptr) {
            movie.stream = stream;
        } else {
            stream->discard = AVDISCARD_ALL;
        }
    }
    if (movie.stream == nullptr) throw Failure(shown + " holds no video stream");
    return movie;
}

// Local files only: a playlist or a concatenation list in the file is not followed onto the network.
OpenedMovie OpenMovie(const std::string& file_name) {
    return OpenMovie(nullptr, Url(file_name), "file,pipe", ShownName(file_name));
}

// The caller's bytes may come from anywhere: no file or other input they name is opened.
OpenedMovie OpenMovie(AVIOContext* input, const std::string& name) {
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) throw Failure("Memory allocation error");
    raw->pb = input;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // avformat_open_input frees the context when it fails.
    return OpenMovie(raw, "", "", name);
}

// A numbered image sequence read through FFmpeg's image reader, which ends the movie at a missing
// member (an error reading it, or no more members where its search for the last one stopped).
bool IsImageSequence(const OpenedMovie& movie, const std::string& file_name) {
    return std::strcmp(movie.format->iformat->name, "image2") == 0 && IsSequencePattern(file_name);
}

// Whether a read's `result` ends the movie's input: its end, or for an image sequence any error,
// since FFmpeg's reader ends a sequence at a missing member that way (see MovieDecoder::damage()).
bool InputEnded(int result, bool sequence) { return result == AVERROR_EOF || (result < 0 && sequence); }

// An MPEG transport stream is a run of packets of one size (188 bytes, 192 in Blu-ray's M2TS, 204
// with error correction); a file that ends part of the way into one was cut or is still being
// written, and the frame whose data was under way is lost without the reader saying so. Checked
// where the reading ended.
bool EndsInsideATransportPacket(const OpenedMovie& movie) {
    if (std::strcmp(movie.format->iformat->name, "mpegts") != 0 || movie.format->pb == nullptr) return false;
    const int64_t length = avio_tell(movie.format->pb);
    return length > 0 && length % 188 != 0 && length % 192 != 0 && length % 204 != 0;
}

bool HasColour(int format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    if (descriptor == nullptr) return true;
    return (descriptor->flags & AV_PIX_FMT_FLAG_PAL) != 0 || descriptor->nb_components >= 3;
}

// Formats whose first plane is the luminance, one byte per sample: a grey frame is that plane.
bool HasEightBitLumaPlane(int format) {
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(format));
    if (descriptor == nullptr || descriptor->nb_components < 1) return false;
    const uint64_t not_luma = AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER |
                              AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT |
                              AV_PIX_FMT_FLAG_BE;
    const AVComponentDescriptor& luma = descriptor->comp[0];
    return (descriptor->flags & not_luma) == 0 && luma.plane == 0 && luma.step == 1 && luma.depth == 8 &&
           luma.shift == 0 && luma.offset == 0;
}

bool IsPlanar420(int format) { return format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P; }

bool IsFullRangeFormat(AVPixelFormat format) {
    switch (format) {
        case AV_PIX_FMT_YUVJ420P:
        case AV_PIX_FMT_YUVJ422P:
        case AV_PIX_FMT_YUVJ444P:
        case AV_PIX_FMT_YUVJ440P:
        case AV_PIX_FMT_YUVJ411P:
            return true;
        default:
            return false;
    }
}

enum class SampleKind { Rgb, Grey, Yuv };

// What a frame's samples stand for: from its tags, or as FFmpeg's libraries take them untagged.
struct FrameColours {
    SampleKind kind = SampleKind::Yuv;
    YuvColours stored;     // the range and matrix of the stored samples (RGB: none)
    bool guessed = false;  // untagged, taken by convention
    int unsupported = AVCOL_SPC_UNSPECIFIED;  // a matrix that can't be converted; unspecified: none
};

FrameColours ColoursOf(const AVFrame& frame, bool y4m) {
    FrameColours colours;
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* descriptor = av_pix_fmt_desc_get(format);
    if (descriptor != nullptr && (descriptor->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) != 0) {
        colours.kind = SampleKind::Rgb;
        colours.stored = kDisplayColours;
        return colours;
    }
    const bool grey = descriptor != nullptr && descriptor->nb_components < 3;
    colours.kind = grey ? SampleKind::Grey : SampleKind::Yuv;
    // Untagged: JPEG's formats and grey pictures are full range (as libswscale takes grey), and so is
    // a y4m stream, whose samples Lumora's own y4m reader and writer take as the planes themselves;
    // everything else is limited, as video is unless it says otherwise.
    const bool full_by_convention = IsFullRangeFormat(format) || grey || y4m;
    switch (frame.color_range) {
        case AVCOL_RANGE_JPEG:
            colours.stored.range = SampleRange::Full;
            break;
        case AVCOL_RANGE_MPEG:
            colours.stored.range = IsFullRangeFormat(format) ? SampleRange::Full : SampleRange::Limited;
            break;
        default:
            colours.stored.range = full_by_convention ? SampleRange::Full : SampleRange::Limited;
            colours.guessed = !IsFullRangeFormat(format);
            break;
    }
    if (grey) return colours;
    switch (frame.colorspace) {
        case AVCOL_SPC_BT709:
            colours.stored.matrix = YuvMatrix::Bt709;
            break;
        case AVCOL_SPC_BT470BG:
        case AVCOL_SPC_SMPTE170M:
            colours.stored.matrix = YuvMatrix::Bt601;
            break;
        case AVCOL_SPC_FCC:
            colours.stored.matrix = YuvMatrix::Fcc;
            break;
        case AVCOL_SPC_SMPTE240M:
            colours.stored.matrix = YuvMatrix::Smpte240m;
            break;
        case AVCOL_SPC_BT2020_NCL:
        case AVCOL_SPC_BT2020_CL:
            colours.stored.matrix = YuvMatrix::Bt2020;
            break;
        case AVCOL_SPC_UNSPECIFIED:
        case AVCOL_SPC_RESERVED:
            // As FFmpeg's players take an untagged movie: BT.709 from 720 lines up (HD), BT.601 below;
            // JPEG and y4m are BT.601 whatever their size.
            colours.stored.matrix = frame.height >= 720 && !IsFullRangeFormat(format) && !y4m ? YuvMatrix::Bt709
                                                                                               : YuvMatrix::Bt601;
            colours.guessed = true;
            break;
        default:
            colours.unsupported = frame.colorspace;
            break;
    }
    return colours;
}

Ratio RatioOf(AVRational value) {
    if (value.num <= 0 || value.den <= 0) return {};
    return {value.num, value.den};
}

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

struct MovieDecoder::State {
    std::string name;
    MovieDecoderOptions options;
    OpenedMovie movie;
    CodecPointer codec;
    PacketPointer packet;
    FramePointer frame;      // as the decoder gives it
    FramePointer converted;  // through libswscale, when the frame can't be copied as it is
    ScalerPointer scaler;
    int scaler_format = AV_PIX_FMT_NONE;
    bool scaler_full_range = false;
    bool y4m = false;  // read from a YUV4MPEG2 stream
    bool sequence = false;  // a numbered image sequence
    // From the stored colours to the display's (or to themselves, with keep_range); rebuilt when a
    // frame's tags differ from the one before.
    std::optional<YuvColourConversion> conversion;
    std::string colour_description;

    bool pending = false;  // `frame` holds the next frame to deliver
    bool input_ended = false;
    int64_t decoded = 0;  // frames out of the decoder, those before the start included
    int64_t delivered = 0;
    int64_t start_us = 0;
    int64_t end_us = INT64_MAX;

    int32_t source_width = 0;
    int32_t source_height = 0;
    int32_t width = 0;
    int32_t height = 0;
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
        converted.reset(av_frame_alloc());
        if (!codec || !packet || !frame || !converted) throw Failure("Memory allocation error");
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
        source_width = frame->width;
        source_height = frame->height;
        width = options.width > 0 ? options.width : source_width;
        height = options.height > 0 ? options.height : source_height;
        grey = options.grey || !HasColour(frame->format);
        AVRational sample = av_guess_sample_aspect_ratio(movie.format.get(), movie.stream, frame.get());
        if (sample.num <= 0 || sample.den <= 0) sample = AVRational{1, 1};
        sample_aspect = RatioOf(sample);
        int num = 0;
        int den = 0;
        av_reduce(&num, &den, static_cast<int64_t>(source_width) * sample.num,
                  static_cast<int64_t>(source_height) * sample.den, INT_MAX);
        display_aspect = Ratio{num, den};
    }

    void EstimateFrameCount() {
        const AVStream& stream = *movie.stream;
        int64_t count = stream.nb_frames > 0 ? stream.nb_frames : -1;
        double seconds = -1;
        if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
            seconds = static_cast<double>(stream.duration) * av_q2d(stream.time_base);
        } else if (movie.format->duration != AV_NOPTS_VALUE && movie.format->duration > 0) {
            seconds = static_cast<double>(movie.format->duration) / AV_TIME_BASE;
        }
        const double per_second = rate.given() ? static_cast<double>(rate.numerator) / rate.denominator : 0;
        if (count < 0 && seconds > 0 && per_second > 0) count = std::llround(seconds * per_second);
        if (count >= 0 && (options.start_seconds > 0 || options.duration_seconds > 0)) {
            if (per_second > 0) {
                count = std::max<int64_t>(0, count - std::llround(options.start_seconds * per_second));
                if (options.duration_seconds > 0) {
                    count = std::min<int64_t>(count, std::llround(options.duration_seconds * per_second));
                }
            } else {
                count = -1;
            }
        }
        if (options.frames > 0) count = count < 0 ? options.frames : std::min(count, options.frames);
        expected = count;
    }

    // Through libswscale to the size and the layout (4:2:0 or grey), the stored range and matrix kept;
    // RGB becomes the display's full-range BT.601.
    void Convert(const FrameColours& colours, uint8_t* y, uint8_t* u, uint8_t* v) {
        const int format = frame->format;
        const bool full_range = colours.stored.range == SampleRange::Full;
        if (!scaler || format != scaler_format || full_range != scaler_full_range) {
            SwsContext* made = MakeScaler(scaler.release(), source_width, source_height,
                                          static_cast<AVPixelFormat>(format), width, height, LuvPlanesFormat(grey),
                                          full_range);
            if (made == nullptr) {
                const char* format_name = av_get_pix_fmt_name(static_cast<AVPixelFormat>(format));
                throw Failure(ShownName(name) + ": frames of pixel format " +
                              (format_name != nullptr ? format_name : "unknown") + " can't be converted");
            }
            scaler.reset(made);
            scaler_format = format;
            scaler_full_range = full_range;
        }
        if (converted->data[0] == nullptr && !AllocateFrameBuffers(*converted, LuvPlanesFormat(grey), width, height)) {
            throw Failure("Memory allocation error");
        }
        sws_scale(scaler.get(), frame->data, frame->linesize, 0, source_height, converted->data, converted->linesize);
        Output(*converted, y, u, v);
    }

    // Into rows without gaps; a stride may be negative, for a picture stored bottom up. The chroma
    // of a movie one pixel wide has no columns and copies nothing: its planes may be null.
    void CopyPlanes(const AVFrame& from, uint8_t* y, uint8_t* u, uint8_t* v) const {
        av_image_copy_plane(y, width, from.data[0], from.linesize[0], width, height);
        if (grey || width / 2 == 0) return;
        av_image_copy_plane(u, width / 2, from.data[1], from.linesize[1], width / 2, height / 2);
        av_image_copy_plane(v, width / 2, from.data[2], from.linesize[2], width / 2, height / 2);
    }

    // A 4:2:0 or grey frame of the delivered size into the planes, in the display's colours.
    void Output(const AVFrame& from, uint8_t* y, uint8_t* u, uint8_t* v) const {
        if (conversion->identity()) {
            CopyPlanes(from, y, u, v);
            return;
        }
        conversion->Convert({from.data[0], from.linesize[0], from.data[1], from.linesize[1], from.data[2],
                             from.linesize[2]},
                            {y, width, u, width / 2, v, width / 2}, width, height, width / 2, height / 2, grey);
    }

    // The colours the display's conversion expects; grey planes have only a range.
    YuvColours DisplayColours(const FrameColours& colours) const {
        return grey ? YuvColours{SampleRange::Full, colours.stored.matrix} : kDisplayColours;
    }

    // What the frame's colours are and what they become; throws for a matrix that can't be converted.
    FrameColours TakeColours() {
        const FrameColours colours = ColoursOf(*frame, y4m);
        if (colours.unsupported != AVCOL_SPC_UNSPECIFIED && !options.keep_range) {
            const char* matrix = av_color_space_name(static_cast<AVColorSpace>(colours.unsupported));
            throw Failure(ShownName(name) + ": its colours are coded as " + (matrix != nullptr ? matrix : "unknown") +
                          ", which can't be converted (--keep-range keeps them as stored)");
        }
        const YuvColours to =
            options.keep_range || colours.kind == SampleKind::Rgb ? colours.stored : DisplayColours(colours);
        if (!conversion || conversion->from() != colours.stored || conversion->to() != to) {
            conversion.emplace(colours.stored, to);
        }
        return colours;
    }

    void DescribeColours() {
        const FrameColours colours = TakeColours();
        if (colours.kind == SampleKind::Rgb) {
            colour_description = grey ? "RGB, converted to full-range grey" : "RGB, converted to full-range BT.601";
            return;
        }
        colour_description = ColoursText(colours.stored, colours.kind == SampleKind::Grey);
        if (colours.unsupported != AVCOL_SPC_UNSPECIFIED) {
            // Only with keep_range: the decoder refuses it otherwise.
            const char* matrix = av_color_space_name(static_cast<AVColorSpace>(colours.unsupported));
            colour_description = (colours.stored.range == SampleRange::Full ? "full-range " : "limited-range ") +
                                 std::string(matrix != nullptr ? matrix : "unknown") + ", kept as stored";
            return;
        }
        if (colours.guessed) colour_description += " (untagged)";
        const std::string what = colours.kind == SampleKind::Yuv && grey ? "its luma " : "";
        const std::string target = grey ? "full range" : "full-range BT.601";
        if (colours.stored == DisplayColours(colours)) {
            colour_description += ", " + what + "kept as stored";
        } else if (options.keep_range) {
            colour_description += ", " + what + "kept as stored (not converted to " + target + ")";
        } else {
            colour_description += ", " + what + "converted to " + target;
        }
    }

    void Deliver(uint8_t* y, uint8_t* u, uint8_t* v) {
        // Parts of the picture the decoder made up for data it could not use.
        if ((frame->flags & AV_FRAME_FLAG_CORRUPT) != 0 || frame->decode_error_flags != 0) ++concealed;
        if (frame->width != source_width || frame->height != source_height) {
            throw Failure(ShownName(name) + ": frame " + std::to_string(delivered) + " is " +
                          SizeText(frame->width, frame->height) + " where the frames before it are " +
                          SizeText(source_width, source_height) + "; a movie's frames must keep one size");
        }
        const FrameColours colours = TakeColours();
        const bool scaled = width != source_width || height != source_height;
        if (!scaled && (grey ? HasEightBitLumaPlane(frame->format) : IsPlanar420(frame->format))) {
            Output(*frame, y, u, v);
        } else {
            Convert(colours, y, u, v);
        }
    }
};

namespace {

// The movie's length in seconds as its container gives it; 0 when it gives none.
double MovieLengthSeconds(const OpenedMovie& movie) {
    const AVStream& stream = *movie.stream;
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0) {
        return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
    }
    if (movie.format->duration != AV_NOPTS_VALUE && movie.format->duration > 0) {
        return static_cast<double>(movie.format->duration) / AV_TIME_BASE;
    }
    return 0.0;
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", seconds);
    return text;
}

// A start or a duration beyond the movie is a mistake (a time in milliseconds, say) that would
// otherwise import the whole movie or nothing; times past any movie's length do not fit the
// decoder's microsecond clock at all.
void CheckTimesFitTheMovie(const std::string& file_name, const MovieDecoderOptions& options,
                           const OpenedMovie& movie) {
    // A century: longer than any movie, and well within the microsecond clock.
    constexpr double kLongestSeconds = 100.0 * 365 * 24 * 3600;
    const double length = MovieLengthSeconds(movie);
    const std::string shown = ShownName(file_name);
    const std::string of_length = length > 0 ? ", and the movie is " + Seconds(length) + " long" : std::string();
    if (options.start_seconds >= kLongestSeconds || (length > 0 && options.start_seconds >= length)) {
        throw Failure(shown + ": --start " + Seconds(options.start_seconds) + " is at or past the movie's end" +
                      of_length);
    }
    // A duration that reaches into the last frame's time by less than a frame still fits.
    const AVRational rate = movie.stream->avg_frame_rate;
    const double frame_seconds = rate.num > 0 && rate.den > 0 ? av_q2d(av_inv_q(rate)) : 0.0;
    if (options.duration_seconds >= kLongestSeconds ||
        (length > 0 && options.start_seconds + options.duration_seconds > length + frame_seconds)) {
        throw Failure(shown + ": --start " + Seconds(std::max(0.0, options.start_seconds)) + " and --duration " +
                      Seconds(options.duration_seconds) + " reach past the movie's end" + of_length);
    }
}

}  // namespace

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
    DescribeColours();
    EstimateFrameCount();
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

int32_t MovieDecoder::width() const { return state_->width; }
int32_t MovieDecoder::height() const { return state_->height; }
bool MovieDecoder::grey() const { return state_->grey; }
int32_t MovieDecoder::source_width() const { return state_->source_width; }
int32_t MovieDecoder::source_height() const { return state_->source_height; }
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

int64_t CountMovieFrames(const std::string& file_name) {
    OpenedMovie movie = OpenMovie(file_name);
    PacketPointer packet(av_packet_alloc());
    if (!packet) throw Failure("Memory allocation error");
    const bool sequence = IsImageSequence(movie, file_name);
    int64_t count = 0;
    for (;;) {
        const int result = av_read_frame(movie.format.get(), packet.get());
        // As the decoder does: an image sequence ends at a missing member.
        if (InputEnded(result, sequence)) break;
        if (result < 0) throw Failure(ShownName(file_name) + ": could not be read: " + FfmpegErrorText(result));
        // Packets that a container's edit list cuts away are decoded for reference but never shown.
        if (packet->stream_index == movie.stream->index && (packet->flags & AV_PKT_FLAG_DISCARD) == 0) ++count;
        av_packet_unref(packet.get());
    }
    return count;
}

}  // namespace lumora
