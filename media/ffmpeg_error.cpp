/*
 * Turns an FFmpeg error code into its text, or into its number when av_strerror has none.
 */
#include "media/ffmpeg_error.h"

extern "C" {
#include <libavutil/error.h>
}

namespace lumora {

std::string FfmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (av_strerror(code, text, sizeof text) != 0) return "FFmpeg error " + std::to_string(code);
    return text;
}

}  // namespace lumora
