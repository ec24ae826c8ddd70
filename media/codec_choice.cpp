/*
 * Picks the encoder and pixel format for a movie in a given container. A container for raw frames
 * gets only its own raw encoder. A lossless movie gets FFV1, then libx264 at qp 0. Any other movie
 * gets libx264 at a constant rate factor, then FFV1, then the container's default encoder. The
 * result is then checked: no encoder, no usable pixel format, or an x264-only setting given to
 * another encoder each throw a Failure naming the file.
 */
#include "media/codec_choice.h"

#include "base/failure.h"

namespace lumora {
namespace {

// A container that lists the codecs it holds answers 1 or 0; one that lists none (MPEG-TS, say)
// answers below 0 and is trusted with H.264, which such containers are made for.
bool Holds(const AVOutputFormat& container, AVCodecID codec, bool trust_unlisted) {
    const int answer = avformat_query_codec(&container, codec, FF_COMPLIANCE_NORMAL);
    // H.264 is asked with trust_unlisted true and FFV1 with false, so only H.264 goes into a
    // container that lists no codecs.
    return answer == 1 || (answer < 0 && trust_unlisted);
}

bool Takes(const AVCodec& encoder, AVPixelFormat format) {
    if (encoder.pix_fmts == nullptr) return true;  // raw frames of any kind
    // The encoder's list ends at AV_PIX_FMT_NONE.
    for (const AVPixelFormat* f = encoder.pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
        if (*f == format) return true;
    }
    return false;
}

// Grey frames as grey where the encoder takes them, else as 4:2:0 with neutral chroma.
AVPixelFormat PixelFormatFor(const AVCodec& encoder, bool grey) {
    // Grey is preferred only for grey frames. When neither format is taken, the NONE result makes
    // ChooseCodec throw.
    if (grey && Takes(encoder, AV_PIX_FMT_GRAY8)) return AV_PIX_FMT_GRAY8;
    if (Takes(encoder, AV_PIX_FMT_YUV420P)) return AV_PIX_FMT_YUV420P;
    return AV_PIX_FMT_NONE;
}

CodecChoice Choice(const AVCodec* encoder, bool grey, std::string description, bool x264 = false) {
    // Only the libx264 choices pass x264 as true; that flag decides the settings check at the end
    // of ChooseCodec.
    return CodecChoice{encoder, PixelFormatFor(*encoder, grey), x264, std::move(description)};
}

// What the description adds after x264's quality: ", preset fast, 4 threads", each when given.
std::string X264Extras(const EncoderSettings& settings) {
    std::string extras;
    // Example: preset "fast" and threads 1 give ", preset fast, 1 thread". Threads of 0 or below
    // add nothing.
    if (!settings.preset.empty()) extras += ", preset " + settings.preset;
    if (settings.threads > 0) {
        extras += ", " + std::to_string(settings.threads) + (settings.threads == 1 ? " thread" : " threads");
    }
    return extras;
}

}  // namespace

CodecChoice ChooseCodec(const AVOutputFormat& container, const std::string& file_name, bool grey,
                        const EncoderSettings& settings) {
    const bool lossless = settings.lossless;
    // The default fills in only the description. The check below still sees whether crf was given.
    const int crf = settings.crf.value_or(EncoderSettings::kDefaultCrf);
    const AVCodec* x264 = avcodec_find_encoder_by_name("libx264");
    const AVCodec* ffv1 = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    // An H.264 container counts only when the libx264 encoder is found by name.
    const bool holds_h264 = x264 != nullptr && Holds(container, AV_CODEC_ID_H264, true);
    const bool holds_ffv1 = ffv1 != nullptr && Holds(container, AV_CODEC_ID_FFV1, false);
    const AVCodecID own = container.video_codec;
    const std::string name = container.name;

    CodecChoice choice;
    if (own == AV_CODEC_ID_RAWVIDEO || own == AV_CODEC_ID_WRAPPED_AVFRAME) {
        // Containers for raw frames (y4m) take nothing else.
        if (const AVCodec* raw = avcodec_find_encoder(own)) choice = Choice(raw, grey, "raw frames (lossless)");
    } else if (lossless) {
        // Lossless prefers FFV1. H.264 is lossless here only through qp 0, which the description
        // names.
        if (holds_ffv1) {
            choice = Choice(ffv1, grey, "FFV1 (lossless)");
        } else if (holds_h264) {
            choice = Choice(x264, grey, "H.264 (libx264, lossless: qp 0" + X264Extras(settings) + ")", true);
        } else {
            throw Failure("Could not write " + file_name + " losslessly: the " + name +
                          " container holds neither FFV1 nor H.264" +
                          (x264 == nullptr ? " (and libx264 is not there)" : ""));
        }
    } else if (holds_h264) {
        choice = Choice(x264, grey, "H.264 (libx264, crf " + std::to_string(crf) + X264Extras(settings) + ")", true);
    } else if (holds_ffv1) {
        choice = Choice(ffv1, grey, "FFV1 (lossless)");
    } else if (const AVCodec* encoder = own != AV_CODEC_ID_NONE ? avcodec_find_encoder(own) : nullptr) {
        choice = Choice(encoder, grey, std::string(avcodec_get_name(own)) + " (" + encoder->name + ")");
    }
    if (choice.encoder == nullptr) {
        throw Failure("Could not write " + file_name + ": no video encoder is there for the " + name + " container");
    }
    if (choice.pixel_format == AV_PIX_FMT_NONE) {
        throw Failure("Could not write " + file_name + ": the " + choice.encoder->name +
                      " encoder of the " + name + " container takes neither 4:2:0 nor grey frames");
    }
    if (!choice.x264) {
        // Only the first given setting is named, in this order: rate factor, preset, threads.
        // Example: a crf given for a container of raw frames ends the message with "gets raw
        // frames (lossless)".
        const char* x264_setting = settings.crf              ? "a constant rate factor sets H.264's quality"
                                   : !settings.preset.empty() ? "a preset sets H.264's speed"
                                   : settings.threads > 0     ? "a thread count sets H.264's encoder threads"
                                                              : nullptr;
        if (x264_setting != nullptr) {
            throw Failure("Could not write " + file_name + ": " + x264_setting + ", and this " + name +
                          " movie gets " + choice.description);
        }
    }
    return choice;
}

}  // namespace lumora
