/*
 * Builds synthetic test videos and encodes them with libavcodec into a container or image sequence
 * that libavformat picks from the file name. MakeTestVideo fills each frame's planes from Sample's
 * moving pattern, and FullRangeBt601 only sets tags. WriteTestMovie sets up one encoder and one
 * stream from a TestVideo and writes the header. It then sends frames, drains packets after each
 * frame and after a final flush, and writes the trailer. The deleters free every FFmpeg object if
 * a Check throws midway. LuvChroma and Psnr are the comparisons tests make with what a reader
 * returns.
 */
#include "tests/support/test_movie_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace lumora::test {
namespace {

struct OutputCloser {
    void operator()(AVFormatContext* context) const {
        // Closes pb only when this code could have opened it: muxers flagged AVFMT_NOFILE handle
        // their own output, and pb stays null if avio_open was never reached.
        if (context->pb != nullptr && (context->oformat->flags & AVFMT_NOFILE) == 0) avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

void Check(int result, const std::string& what) {
    if (result < 0) {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(result, text, sizeof text);
        throw std::runtime_error("WriteTestMovie: " + what + ": " + text);
    }
}

// Clamps to 0..255 before rounding, so 300.2 gives 255 and 127.5 gives 128, because lround rounds
// halves away from zero.
uint8_t Byte(double value) { return static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, value)))); }

// One smooth pattern per plane (or colour), moving with the frame.
uint8_t Sample(int plane, int x, int y, int frame) {
    // The phase changes with both the frame and the plane, and the waves stay within about ±80 of
    // 128. A disc of radius 6 (squared distance under 36) adds 40; it moves 3 pixels right and 2
    // down per frame and sits 7 pixels further right for each plane number.
    const double t = frame * 0.35 + plane * 1.7;
    const double waves = 50 * std::sin(x * 0.11 + t) * std::cos(y * 0.09 - 0.6 * t) + 30 * std::sin((x + y) * 0.05 + t);
    const double cx = 10 + 3 * frame + 7 * plane;
    const double cy = 8 + 2 * frame;
    const double disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 36 ? 40 : 0;
    return Byte(128 + waves + disc);
}

Bytes PatternPlane(int plane, int width, int height, int step, int frame) {
    Bytes bytes;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With step 3 (rgb24, plane 0), patterns 0, 1 and 2 are interleaved per pixel. Chroma
            // planes sample x at twice the column but use y unchanged.
            for (int k = 0; k < step; ++k) bytes.push_back(Sample(plane + k, x * (plane == 0 ? 1 : 2), y, frame));
        }
    }
    return bytes;
}

void Drain(AVCodecContext* codec, AVFormatContext* output, AVStream* stream, AVPacket* packet) {
    for (;;) {
        const int result = avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        Check(result, "encode");
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        Check(av_interleaved_write_frame(output, packet), "write a packet");
    }
}

}  // namespace

// A 5x3 yuv420p frame gets a 15-byte Y plane and 3x2 = 6-byte U and V planes. Formats other than
// rgb24, gray and yuv420p throw.
TestVideo MakeTestVideo(int width, int height, int frames, const std::string& pixel_format) {
    TestVideo video;
    video.width = width;
    video.height = height;
    video.pixel_format = pixel_format;
    for (int f = 0; f < frames; ++f) {
        std::vector<Bytes> planes;
        if (pixel_format == "rgb24") {
            planes.push_back(PatternPlane(0, width, height, 3, f));
        } else {
            planes.push_back(PatternPlane(0, width, height, 1, f));
            if (pixel_format == "yuv420p") {
                planes.push_back(PatternPlane(1, (width + 1) / 2, (height + 1) / 2, 1, f));
                planes.push_back(PatternPlane(2, (width + 1) / 2, (height + 1) / 2, 1, f));
            } else if (pixel_format != "gray") {
                throw std::runtime_error("MakeTestVideo: no pattern for " + pixel_format);
            }
        }
        video.frames.push_back(std::move(planes));
    }
    return video;
}

// The video is taken by value and only its two tags change; "pc" means full range and "smpte170m"
// is the BT.601 matrix in FFmpeg's names.
TestVideo FullRangeBt601(TestVideo video) {
    video.color_range = "pc";
    video.colorspace = "smpte170m";
    return video;
}

void WriteTestMovie(const std::string& file_name, const std::string& encoder, const TestVideo& video) {
    // This is a process-wide setting, so it also silences FFmpeg's lower-level messages everywhere
    // else.
    av_log_set_level(AV_LOG_ERROR);  // no encoder statistics in the tests' output
    AVFormatContext* raw = nullptr;
    // With no format given, the muxer is guessed from file_name, so an unrecognised extension
    // fails here.
    Check(avformat_alloc_output_context2(&raw, nullptr, nullptr, file_name.c_str()), "no container for " + file_name);
    const std::unique_ptr<AVFormatContext, OutputCloser> output(raw);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (codec == nullptr) throw std::runtime_error("WriteTestMovie: no encoder " + encoder);
    // The stream belongs to the output context and is freed with it, so it needs no owner of its
    // own.
    AVStream* stream = avformat_new_stream(raw, nullptr);
    const std::unique_ptr<AVCodecContext, CodecFreer> context(avcodec_alloc_context3(codec));
    if (stream == nullptr || !context) throw std::runtime_error("WriteTestMovie: out of memory");

    const AVPixelFormat format = av_get_pix_fmt(video.pixel_format.c_str());
    context->width = video.width;
    context->height = video.height;
    context->pix_fmt = format;
    // The time base is one frame period, rate_den/rate_num, so pts counts frames: at 25/1, a pts
    // of 3 is 0.12 s.
    context->time_base = AVRational{video.rate_den, video.rate_num};
    context->framerate = AVRational{video.rate_num, video.rate_den};
    context->sample_aspect_ratio = AVRational{video.aspect_num, video.aspect_den};
    stream->sample_aspect_ratio = context->sample_aspect_ratio;
    stream->avg_frame_rate = context->framerate;  // a container that keeps a frame rate keeps this one
    if (!video.color_range.empty()) {
        const int range = av_color_range_from_name(video.color_range.c_str());
        Check(range, "colour range " + video.color_range);
        context->color_range = static_cast<AVColorRange>(range);
    }
    if (!video.colorspace.empty()) {
        const int space = av_color_space_from_name(video.colorspace.c_str());
        Check(space, "colour space " + video.colorspace);
        context->colorspace = static_cast<AVColorSpace>(space);
    }
    context->thread_count = 1;  // the same bytes every time
    // Must be set before avcodec_open2 so that an encoder writing into a container with
    // AVFMT_GLOBALHEADER puts its global headers into extradata.
    if ((raw->oformat->flags & AVFMT_GLOBALHEADER) != 0) context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* settings = nullptr;
    if (encoder == "libx264") {
        // B-frames, so that readers meet reordered frames and a decoder that holds some back.
        av_dict_set(&settings, "preset", "veryfast", 0);
        av_dict_set(&settings, "crf", "18", 0);
    }
    // The dictionary is freed before Check so a failed open does not leak it.
    const int opened = avcodec_open2(context.get(), codec, &settings);
    av_dict_free(&settings);
    Check(opened, "open " + encoder);
    // Must come after avcodec_open2 so the stream takes the opened encoder's parameters.
    Check(avcodec_parameters_from_context(stream->codecpar, context.get()), "stream parameters");
    // avformat_write_header may still change the stream's time base, which is why Drain rescales
    // each packet from the codec's time base to the stream's.
    stream->time_base = context->time_base;
    if (video.rotation != 0 || video.mirrored) {
        // A display matrix is nine 32-bit integers; it is attached before the header is written so
        // the muxer can store it.
        uint8_t* side_data = av_stream_new_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t));
        if (side_data == nullptr) throw std::runtime_error("WriteTestMovie: out of memory");
        int32_t matrix[9];
        av_display_rotation_set(matrix, video.rotation);
        av_display_matrix_flip(matrix, video.mirrored ? 1 : 0, 0);
        std::memcpy(side_data, matrix, sizeof matrix);
    }
    // Opens the output file here unless the muxer writes its files itself.
    if ((raw->oformat->flags & AVFMT_NOFILE) == 0) {
        Check(avio_open(&raw->pb, file_name.c_str(), AVIO_FLAG_WRITE), "open " + file_name);
    }
    Check(avformat_write_header(raw, nullptr), "write the header");

    const std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    for (std::size_t index = 0; index < video.frames.size(); ++index) {
        // Uses a fresh frame and buffer for every picture, so a buffer already sent to the encoder
        // is never written over.
        const std::unique_ptr<AVFrame, FrameFreer> frame(av_frame_alloc());
        frame->format = format;
        frame->width = video.width;
        frame->height = video.height;
        frame->color_range = context->color_range;
        frame->colorspace = context->colorspace;
        // Alignment 0 lets FFmpeg choose, so linesize can exceed the row width, which is why rows
        // are copied one at a time.
        Check(av_frame_get_buffer(frame.get(), 0), "frame buffer");
        const std::vector<Bytes>& planes = video.frames[index];
        for (std::size_t p = 0; p < planes.size(); ++p) {
            // Chroma rows round up, matching MakeTestVideo. row_bytes comes from the plane size: a
            // 5x3 yuv420p U plane has 6 bytes over 2 rows, so 3 per row, and an rgb24 plane gives
            // width * 3.
            const int rows = p == 0 ? video.height : (video.height + 1) / 2;
            const std::size_t row_bytes = planes[p].size() / static_cast<std::size_t>(rows);
            for (int row = 0; row < rows; ++row) {
                std::memcpy(frame->data[p] + static_cast<std::ptrdiff_t>(row) * frame->linesize[p],
                            planes[p].data() + row * row_bytes, row_bytes);
            }
        }
        // A non-empty frame_times needs an entry for every frame; at() throws otherwise.
        frame->pts = video.frame_times.empty() ? static_cast<int64_t>(index) : video.frame_times.at(index);
        Check(avcodec_send_frame(context.get(), frame.get()), "send a frame");
        Drain(context.get(), raw, stream, packet.get());
    }
    // A null frame flushes the encoder, and the last Drain writes the packets it held back before
    // the trailer closes the file.
    Check(avcodec_send_frame(context.get(), nullptr), "flush");
    Drain(context.get(), raw, stream, packet.get());
    Check(av_write_trailer(raw), "write the trailer");
}

// Drops the extra column and row that a rounded-up plane stores for odd sizes. For width 5 and
// height 3 the stored rows are 3 bytes wide, and one row of 2 bytes is kept.
Bytes LuvChroma(const Bytes& plane, int width, int height) {
    const std::size_t stored_width = static_cast<std::size_t>((width + 1) / 2);
    Bytes luv;
    for (int row = 0; row < height / 2; ++row) {
        const auto start = plane.begin() + static_cast<std::ptrdiff_t>(row * stored_width);
        luv.insert(luv.end(), start, start + width / 2);
    }
    return luv;
}

double Psnr(const uint8_t* a, const uint8_t* b, std::size_t size) {
    double squares = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const double difference = static_cast<double>(a[i]) - b[i];
        squares += difference * difference;
    }
    // Equal or empty input returns 99 instead of dividing by zero; 1000 bytes with one byte off by
    // 255 give 30 dB.
    if (squares == 0 || size == 0) return 99;
    return 10 * std::log10(255.0 * 255.0 * static_cast<double>(size) / squares);
}

}  // namespace lumora::test
