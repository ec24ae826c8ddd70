#include "media/ffmpeg_log.h"

#include <cstdarg>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
}

namespace lumora {
namespace {

// The library's own last-error text. Encoder threads may log at the same time, hence the lock.
std::mutex log_lock;
std::string last_error;

void KeepErrorLine(void* context, int level, const char* format, va_list arguments) {
    if (level > AV_LOG_ERROR) return;
    char text[1024];
    int print_prefix = 0;  // the "[name @ address]" prefix carries an address nobody can use
    av_log_format_line2(context, level, format, arguments, text, sizeof text, &print_prefix);
    std::size_t length = std::strlen(text);
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r')) --length;
    std::string line(text, length);
    if (line.empty()) return;
    if (context != nullptr) {
        const AVClass* type = *static_cast<AVClass**>(context);
        const char* name = type != nullptr && type->item_name != nullptr ? type->item_name(context) : nullptr;
        // A context not yet set up calls itself "NULL".
        if (name != nullptr && std::strcmp(name, "NULL") != 0) line = std::string(name) + ": " + line;
    }
    const std::lock_guard<std::mutex> hold(log_lock);
    last_error = std::move(line);
}

}  // namespace

void KeepFfmpegLog() { av_log_set_callback(KeepErrorLine); }

std::string TakeFfmpegLogError() {
    const std::lock_guard<std::mutex> hold(log_lock);
    std::string line;
    line.swap(last_error);
    return line;
}

}  // namespace lumora
