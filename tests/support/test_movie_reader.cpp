/*
 * Decodes the video stream picked by av_find_best_stream with libavformat and libavcodec. It
 * produces either raw planes together with the stream's tags, or RGB frames converted by
 * libswscale, and it compares byte strings by PSNR. DecodeAll runs the open, probe and decode loop
 * and holds every FFmpeg object in a unique_ptr with Closer, so a Check that throws midway frees
 * whatever was opened. The two public readers differ only in the callbacks they pass it.
 */
#include "tests/support/test_movie_reader.h"

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace lumora::test {
namespace {

std::string Text(int code) {
    // av_strerror fills the zeroed buffer with FFmpeg's text for the negative code.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

void Check(int code, const std::string& what) {
    // FFmpeg calls signal failure with a negative code; non-negative results, such as a stream
    // index, pass through.
    if (code < 0) throw std::runtime_error(what + ": " + Text(code));
}

// One deleter for every FFmpeg type used here; overload resolution picks the matching free
// function.
struct Closer {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
    void operator()(AVCodecContext* codec) const { avcodec_free_context(&codec); }
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

// The av_*_name lookups return null for values they have no name for.
std::string NameOr(const char* name) { return name != nullptr ? name : "unknown"; }

// Copies `columns` bytes from each row and skips any padding up to line_size, so the output rows
// sit back to back.
void AppendPlane(std::vector<std::uint8_t>& out, const std::uint8_t* plane, int line_size, int columns, int rows) {
    for (int row = 0; row < rows; ++row) {
        const std::uint8_t* line = plane + static_cast<std::ptrdiff_t>(row) * line_size;
        out.insert(out.end(), line, line + columns);
    }
}

// Stores the full Y plane and, for 4:2:0, U and V cut to width/2 x height/2; a 7x5 frame yields 35
// + 6 + 6 bytes. Grey keeps only Y, and any other format throws. pixel_format is overwritten on
// every frame, so it ends as the last frame's.
void Keep(const AVFrame& frame, TestMovie& movie) {
    const std::string format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame.format));
    std::vector<std::uint8_t> planes;
    AppendPlane(planes, frame.data[0], frame.linesize[0], frame.width, frame.height);
    if (format == "yuv420p" || format == "yuvj420p") {
        // Integer halving drops the odd last chroma column and row that the decoder stores.
        for (int p = 1; p <= 2; ++p) AppendPlane(planes, frame.data[p], frame.linesize[p], frame.width / 2, frame.height / 2);
    } else if (format != "gray") {
        throw std::runtime_error("decoded frames are " + format + ", neither 4:2:0 nor grey");
    }
    movie.pixel_format = format;
    movie.frames.push_back(std::move(planes));
}

// Decodes every frame of the first video stream, handing each to `take`; `describe` sees the stream
// first.
void DecodeAll(const std::string& file_name, const std::function<void(AVFormatContext&, AVStream&)>& describe,
               const std::function<void(const AVFrame&)>& take) {
    AVFormatContext* opened = nullptr;
    Check(avformat_open_input(&opened, file_name.c_str(), nullptr, nullptr), "open " + file_name);
    const std::unique_ptr<AVFormatContext, Closer> format(opened);
    Check(avformat_find_stream_info(format.get(), nullptr), "stream info of " + file_name);
    const AVCodec* decoder = nullptr;
    // Also returns the decoder to use; a negative index, meaning no usable video stream, is thrown
    // by the Check below.
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    Check(index, "video stream of " + file_name);
    AVStream& stream = *format->streams[index];
    describe(*format, stream);

    // The context is filled from the stream's parameters before avcodec_open2 so the decoder opens
    // with the stream's settings.
    const std::unique_ptr<AVCodecContext, Closer> codec(avcodec_alloc_context3(decoder));
    Check(avcodec_parameters_to_context(codec.get(), stream.codecpar), "decoder of " + file_name);
    Check(avcodec_open2(codec.get(), decoder, nullptr), "decoder of " + file_name);
    const std::unique_ptr<AVPacket, Closer> packet(av_packet_alloc());
    const std::unique_ptr<AVFrame, Closer> frame(av_frame_alloc());
    // A decoder can hold frames back, so after each packet every ready frame is pulled until it
    // wants input (EAGAIN) or is finished (EOF). Unreferencing after take lets the same AVFrame be
    // reused.
    const auto drain = [&] {
        for (;;) {
            const int result = avcodec_receive_frame(codec.get(), frame.get());
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            Check(result, "decode " + file_name);
            take(*frame);
            av_frame_unref(frame.get());
        }
    };
    for (;;) {
        const int result = av_read_frame(format.get(), packet.get());
        // Only end of file ends the read loop; any other negative result throws.
        if (result == AVERROR_EOF) break;
        Check(result, "read " + file_name);
        // Packets from other streams are skipped, but they are still unreferenced below.
        if (packet->stream_index == index) {
            Check(avcodec_send_packet(codec.get(), packet.get()), "decode " + file_name);
            drain();
        }
        av_packet_unref(packet.get());
    }
    // A null packet puts the decoder into draining mode, and the last drain collects the frames it
    // still held.
    Check(avcodec_send_packet(codec.get(), nullptr), "decode " + file_name);
    drain();
}

}  // namespace

TestMovie ReadTestMovie(const std::string& file_name) {
    TestMovie movie;
    // Runs once, before any frame is decoded, so these fields come from the container and the
    // codec parameters, not from the decoded frames.
    const auto describe = [&](AVFormatContext& format, AVStream& stream) {
        movie.container = format.iformat->name;
        movie.codec = avcodec_get_name(stream.codecpar->codec_id);
        movie.width = stream.codecpar->width;
        movie.height = stream.codecpar->height;
        movie.rate_numerator = stream.avg_frame_rate.num;
        movie.rate_denominator = stream.avg_frame_rate.den;
        const AVRational aspect = av_guess_sample_aspect_ratio(&format, &stream, nullptr);
        movie.aspect_numerator = aspect.num;
        movie.aspect_denominator = aspect.den;
        movie.color_range = NameOr(av_color_range_name(stream.codecpar->color_range));
        movie.colorspace = NameOr(av_color_space_name(stream.codecpar->color_space));
        movie.color_primaries = NameOr(av_color_primaries_name(stream.codecpar->color_primaries));
        movie.color_trc = NameOr(av_color_transfer_name(stream.codecpar->color_trc));
    };
    DecodeAll(file_name, describe, [&](const AVFrame& frame) { Keep(frame, movie); });
    return movie;
}

std::vector<std::vector<std::uint8_t>> ReadTestMovieRgb(const std::string& file_name) {
    std::vector<std::vector<std::uint8_t>> frames;
    const auto take = [&](const AVFrame& frame) {
        // Builds a new scaler for each frame with the same size in and out, so only the pixel
        // format changes.
        const std::unique_ptr<SwsContext, Closer> scaler(sws_getContext(
            frame.width, frame.height, static_cast<AVPixelFormat>(frame.format), frame.width, frame.height,
            AV_PIX_FMT_RGB24, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
        if (!scaler) throw std::runtime_error("no conversion to RGB for " + file_name);
        // Untagged frames are converted as BT.601; a tagged frame's colorspace value is passed
        // directly as the libswscale colorspace index.
        const int space = frame.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_ITU601 : frame.colorspace;
        const int full = frame.color_range == AVCOL_RANGE_JPEG ? 1 : 0;
        const int* table = sws_getCoefficients(space);
        // The source is full range only for AVCOL_RANGE_JPEG ("pc"); the output is full-range RGB.
        // Brightness 0 and contrast and saturation of 1 << 16 (1.0 in 16.16 fixed point) leave the
        // picture unchanged.
        sws_setColorspaceDetails(scaler.get(), table, full, table, 1, 0, 1 << 16, 1 << 16);
        // Tightly packed RGB with a line size of width * 3, so a 4x2 frame takes 24 bytes.
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(frame.width) * frame.height * 3);
        uint8_t* planes[4] = {rgb.data(), nullptr, nullptr, nullptr};
        int line_sizes[4] = {frame.width * 3, 0, 0, 0};
        sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, line_sizes);
        frames.push_back(std::move(rgb));
    };
    // The stream description is not needed here, so describe does nothing.
    DecodeAll(file_name, [](AVFormatContext&, AVStream&) {}, take);
    return frames;
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    // Different sizes or empty input give 0 rather than an error, and identical input gives 100
    // instead of infinity. Example: two bytes with one differing by 255 give 10 log10(65025 * 2 /
    // 65025), about 3.01 dB.
    if (a.size() != b.size() || a.empty()) return 0.0;
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double difference = static_cast<double>(a[i]) - static_cast<double>(b[i]);
        squares += difference * difference;
    }
    if (squares == 0) return 100.0;
    return 10.0 * std::log10(255.0 * 255.0 * static_cast<double>(a.size()) / squares);
}

}  // namespace lumora::test
