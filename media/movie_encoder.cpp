#include "media/movie_encoder.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "base/failure.h"
#include "colour/yuv_colours.h"
#include "media/codec_choice.h"
#include "media/ffmpeg_error.h"
#include "media/ffmpeg_log.h"
#include "platform/temporary_file.h"

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
}

namespace lumora {
namespace {

// Chroma for a movie without any: neither blue nor red.
constexpr uint8_t kNeutralChroma = 128;
// The largest terms of a sample aspect ratio that H.264 and the containers store.
constexpr int kLargestAspectTerm = 65535;
// From this many lines up a movie is HD, and players take it as BT.709.
constexpr int kHdLines = 720;

// The colours a movie is written in. Exact planes (lossless, raw frames) are Lumora's own,
// full-range BT.601; everything else is what players expect of video and show correctly: limited
// range, BT.601 below HD and BT.709 from HD up.
YuvColours WrittenColours(bool exact, int height) {
    if (exact) return kDisplayColours;
    return {SampleRange::Limited, height >= kHdLines ? YuvMatrix::Bt709 : YuvMatrix::Bt601};
}

bool WritesRawFrames(const AVCodec& encoder) {
    return encoder.id == AV_CODEC_ID_RAWVIDEO || encoder.id == AV_CODEC_ID_WRAPPED_AVFRAME;
}

// FFmpeg's text for the code, and the detail its log gave, if any.
[[noreturn]] void ThrowFfmpeg(const std::string& what, int code) {
    std::string message = what + ": " + FfmpegErrorText(code);
    const std::string detail = TakeFfmpegLogError();
    if (!detail.empty()) message += " (" + detail + ")";
    throw Failure(message);
}

// A LUV chroma plane of columns x rows into a frame chroma plane of wide_columns x wide_rows (one
// more column or row for odd sizes), repeating the last column and row; neutral when the movie
// has no chroma samples at all (a 1-pixel-wide movie).
void CopyChroma(const uint8_t* source, int columns, int rows, uint8_t* target, int line_size, int wide_columns,
                int wide_rows) {
    for (int row = 0; row < wide_rows; ++row) {
        uint8_t* line = target + static_cast<std::ptrdiff_t>(row) * line_size;
        if (columns == 0 || rows == 0) {
            std::memset(line, kNeutralChroma, static_cast<std::size_t>(wide_columns));
            continue;
        }
        const uint8_t* from = source + static_cast<std::ptrdiff_t>(std::min(row, rows - 1)) * columns;
        std::memcpy(line, from, static_cast<std::size_t>(columns));
        if (wide_columns > columns) line[columns] = from[columns - 1];
    }
}

[[noreturn]] void ThrowUnknownContainer(const std::string& file_name, int code) {
    TakeFfmpegLogError();  // "Unable to find a suitable output format": said better here
    const std::size_t dot = file_name.find_last_of("./");
    const std::string extension =
        dot == std::string::npos || file_name[dot] == '/' ? "no extension" : "the extension " + file_name.substr(dot);
    throw Failure("Could not write " + file_name + ": FFmpeg writes no container format with " + extension + " (" +
                  FfmpegErrorText(code) + ")");
}

}  // namespace

struct MovieEncoder::State {
    ~State() {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        if (format != nullptr) {
            if (format->pb != nullptr && (format->oformat->flags & AVFMT_NOFILE) == 0) avio_closep(&format->pb);
            avformat_free_context(format);
        }
        // The temporary file, unless renamed into place, goes with `temporary`.
    }

    void OpenEncoder(const CodecChoice& choice, const EncoderSettings& settings, Ratio rate, int crf,
                     YuvColours colours);
    void StartFile();
    void MakeFrame();
    void Encode(const AVFrame* input);

    std::string file_name;
    int32_t width = 0;
    int32_t height = 0;
    bool grey = false;
    std::string description;
    TemporaryFile temporary;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    int64_t frames = 0;
    bool finished = false;
    // From Lumora's full-range BT.601 to the colours written; identity for exact planes.
    std::optional<YuvColourConversion> conversion;
};

void MovieEncoder::State::OpenEncoder(const CodecChoice& choice, const EncoderSettings& settings, Ratio rate,
                                      int crf, YuvColours colours) {
    codec = avcodec_alloc_context3(choice.encoder);
    if (codec == nullptr) throw Failure("Could not write " + file_name + ": out of memory");
    codec->width = width;
    codec->height = height;
    codec->pix_fmt = choice.pixel_format;
    codec->time_base = AVRational{rate.denominator, rate.numerator};
    codec->framerate = AVRational{rate.numerator, rate.denominator};
    if (settings.aspect.given()) {
        // The display aspect becomes the shape of one sample: W:H over width:height.
        av_reduce(&codec->sample_aspect_ratio.num, &codec->sample_aspect_ratio.den,
                  static_cast<int64_t>(settings.aspect.numerator) * height,
                  static_cast<int64_t>(settings.aspect.denominator) * width, kLargestAspectTerm);
    }
    // The samples' range and matrix, chroma sited between the luma samples, as the display's
    // conversion takes them; the RGB it makes goes to the screen as it is, so the primaries and the
    // transfer are an ordinary screen's (BT.709's, which sRGB shares). Players that read the tags
    // show the colours Lumora shows.
    codec->color_range = colours.range == SampleRange::Full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    codec->colorspace = colours.matrix == YuvMatrix::Bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_BT470BG;
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_BT709;
    codec->chroma_sample_location = AVCHROMA_LOC_CENTER;
    if ((format->oformat->flags & AVFMT_GLOBALHEADER) != 0) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (choice.x264) {
        const std::string quality = settings.lossless ? "0" : std::to_string(crf);
        av_opt_set(codec->priv_data, settings.lossless ? "qp" : "crf", quality.c_str(), 0);
        if (!settings.preset.empty()) av_opt_set(codec->priv_data, "preset", settings.preset.c_str(), 0);
        // 0 lets x264 choose: 1.5 frame threads per processor core it may run on. The bytes depend on
        // the number of threads, not on the machine, so a number given makes the same file anywhere.
        codec->thread_count = settings.threads;
    } else if (choice.encoder->id == AV_CODEC_ID_FFV1) {
        codec->level = 3;  // FFV1 version 3: slices coded in parallel, each with its own checksum
        av_opt_set_int(codec->priv_data, "slicecrc", 1, 0);
    }
    const int result = avcodec_open2(codec, choice.encoder, nullptr);
    if (result < 0) {
        ThrowFfmpeg("Could not open the " + std::string(choice.encoder->name) + " encoder for " + file_name + " (" +
                        std::to_string(width) + " x " + std::to_string(height) + ")",
                    result);
    }
}

void MovieEncoder::State::StartFile() {
    stream = avformat_new_stream(format, nullptr);
    if (stream == nullptr) throw Failure("Could not write " + file_name + ": out of memory");
    stream->time_base = codec->time_base;
    stream->avg_frame_rate = codec->framerate;
    stream->sample_aspect_ratio = codec->sample_aspect_ratio;
    int result = avcodec_parameters_from_context(stream->codecpar, codec);
    if (result < 0) ThrowFfmpeg("Could not write " + file_name, result);

    if (!temporary.Create(file_name)) throw Failure(temporary.error());
    // "file:" keeps a ':' in the name from being read as a protocol. The container's own name is the
    // temporary one (a /proc/self/fd path while the file has no name), since an mp4 reads itself
    // back there to move its index to the front.
    const std::string location = "file:" + temporary.name();
    av_freep(&format->url);
    format->url = av_strdup(location.c_str());
    result = avio_open(&format->pb, location.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) ThrowFfmpeg("Could not open " + file_name + " for writing", result);
    if (av_opt_find(format->priv_data, "movflags", nullptr, 0, 0) != nullptr) {
        // The index at the front: players can start before the whole file has arrived.
        av_opt_set(format->priv_data, "movflags", "+faststart", 0);
    }
    result = avformat_write_header(format, nullptr);
    if (result < 0) ThrowFfmpeg("Could not write " + file_name, result);
}

// The one frame every picture is copied into; its buffers are allocated here, once.
void MovieEncoder::State::MakeFrame() {
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (frame == nullptr || packet == nullptr) throw Failure("Could not write " + file_name + ": out of memory");
    frame->format = codec->pix_fmt;
    frame->width = width;
    frame->height = height;
    frame->color_range = codec->color_range;
    frame->colorspace = codec->colorspace;
    frame->color_primaries = codec->color_primaries;
    frame->color_trc = codec->color_trc;
    frame->chroma_location = codec->chroma_sample_location;
    frame->sample_aspect_ratio = codec->sample_aspect_ratio;
    const int result = av_frame_get_buffer(frame, 0);
    if (result < 0) ThrowFfmpeg("Could not write " + file_name, result);
}

// Sends a frame (or, with none, the end) to the encoder and writes every packet it has ready.
void MovieEncoder::State::Encode(const AVFrame* input) {
    int result = avcodec_send_frame(codec, input);
    if (result < 0) ThrowFfmpeg("Could not encode frame " + std::to_string(frames) + " of " + file_name, result);
    for (;;) {
        result = avcodec_receive_packet(codec, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
        if (result < 0) ThrowFfmpeg("Could not encode " + file_name, result);
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        result = av_interleaved_write_frame(format, packet);  // takes the packet's data
        if (result < 0) ThrowFfmpeg("Could not write " + file_name, result);
    }
}

MovieEncoder::MovieEncoder(const std::string& file_name, int32_t width, int32_t height, bool grey,
                           const EncoderSettings& settings)
    : state_(std::make_unique<State>()) {
    KeepFfmpegLog();
    TakeFfmpegLogError();  // whatever an earlier user left
    State& s = *state_;
    s.file_name = file_name;
    s.width = width;
    s.height = height;
    s.grey = grey;
    if (width < 1 || height < 1) {
        throw Failure("Could not write " + file_name + ": a movie of " + std::to_string(width) + " x " +
                      std::to_string(height) + " pixels");
    }

    const int result = avformat_alloc_output_context2(&s.format, nullptr, nullptr, file_name.c_str());
    if (result < 0 || s.format == nullptr) ThrowUnknownContainer(file_name, result < 0 ? result : AVERROR(EINVAL));
    const AVOutputFormat& container = *s.format->oformat;
    if ((container.flags & AVFMT_NOFILE) != 0) {
        throw Failure("Could not write " + file_name + ": the " + container.name +
                      " format writes files of its own; name one movie file (.mp4, .mkv, ...)");
    }

    const int crf = settings.crf.value_or(EncoderSettings::kDefaultCrf);
    const CodecChoice choice =
        ChooseCodec(container, file_name, grey, settings);
    s.description = choice.description;
    if (choice.encoder->id == AV_CODEC_ID_H264 && choice.pixel_format == AV_PIX_FMT_YUV420P &&
        (width % 2 != 0 || height % 2 != 0)) {
        throw Failure("Could not write " + file_name +
                      ": H.264 in 4:2:0 needs an even width and height, and the movie is " + std::to_string(width) +
                      " x " + std::to_string(height) + " (a lossless .mkv, FFV1, takes any size)");
    }
    const YuvColours colours = WrittenColours(settings.lossless || WritesRawFrames(*choice.encoder), height);
    s.conversion.emplace(kDisplayColours, colours);
    s.OpenEncoder(choice, settings, settings.rate.given() ? settings.rate : EncoderSettings::kDefaultRate, crf,
                  colours);
    s.StartFile();
    s.MakeFrame();
}

MovieEncoder::~MovieEncoder() = default;

void MovieEncoder::CheckFileName(const std::string& file_name) {
    KeepFfmpegLog();
    if (av_guess_format(nullptr, file_name.c_str(), nullptr) == nullptr) {
        ThrowUnknownContainer(file_name, AVERROR(EINVAL));
    }
}

void MovieEncoder::WriteFrame(const uint8_t* y, const uint8_t* u, const uint8_t* v) {
    State& s = *state_;
    if (s.finished) throw Failure("Could not write " + s.file_name + ": the movie is finished");
    // The encoder may still hold the last frame (delayed coding); only then does this allocate.
    const int result = av_frame_make_writable(s.frame);
    if (result < 0) ThrowFfmpeg("Could not write " + s.file_name, result);
    AVFrame& frame = *s.frame;
    av_image_copy_plane(frame.data[0], frame.linesize[0], y, s.width, s.width, s.height);
    if (frame.format == AV_PIX_FMT_YUV420P) {
        const int wide_columns = (s.width + 1) / 2;
        const int wide_rows = (s.height + 1) / 2;
        const int columns = s.grey ? 0 : s.width / 2;
        const int rows = s.grey ? 0 : s.height / 2;
        CopyChroma(u, columns, rows, frame.data[1], frame.linesize[1], wide_columns, wide_rows);
        CopyChroma(v, columns, rows, frame.data[2], frame.linesize[2], wide_columns, wide_rows);
    }
    if (!s.conversion->identity()) {
        // In place; the chroma of a grey movie is neutral and stays so.
        const bool planar = frame.format == AV_PIX_FMT_YUV420P;
        s.conversion->Convert({frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1], frame.data[2],
                               frame.linesize[2]},
                              {frame.data[0], frame.linesize[0], frame.data[1], frame.linesize[1], frame.data[2],
                               frame.linesize[2]},
                              s.width, s.height, (s.width + 1) / 2, (s.height + 1) / 2, s.grey || !planar);
    }
    frame.pts = s.frames;
    s.Encode(&frame);
    ++s.frames;
}

void MovieEncoder::Finish() {
    State& s = *state_;
    if (s.finished) return;
    if (s.frames == 0) throw Failure("Could not write " + s.file_name + ": a movie needs at least one frame");
    s.Encode(nullptr);
    int result = av_write_trailer(s.format);
    if (result < 0) ThrowFfmpeg("Could not write " + s.file_name, result);
    result = avio_closep(&s.format->pb);
    if (result < 0) ThrowFfmpeg("Could not write " + s.file_name, result);
    if (!s.temporary.FlushToDisk() || !s.temporary.Commit()) throw Failure(s.temporary.error());
    s.finished = true;
}

const std::string& MovieEncoder::codec_description() const { return state_->description; }

int64_t MovieEncoder::frames_written() const { return state_->frames; }

}  // namespace lumora
