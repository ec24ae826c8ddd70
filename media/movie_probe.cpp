#include "media/movie_probe.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/failure.h"
#include "media/ffmpeg_error.h"
#include "media/ffmpeg_log.h"
#include "media/image_sequence.h"

namespace lumora {
namespace {

// FFmpeg's log would land between the program's own console lines: a damaged movie gives a line per
// broken block of every damaged frame, which would bury the one line that counts the damage. The
// log is kept instead of printed (see KeepFfmpegLog); its last error line becomes the detail of a
// failure, and what the decoder met is counted and reported by the program (MovieDamage).
void KeepFfmpegLogQuiet() {
    KeepFfmpegLog();
    TakeFfmpegLogError();  // whatever an earlier user left
}

// "file:" keeps a name with a colon in it from being taken for a protocol.
std::string Url(const std::string& file_name) { return file_name == "-" ? "pipe:0" : "file:" + file_name; }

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

}  // namespace

std::string ShownName(const std::string& file_name) { return file_name == "-" ? "standard input" : file_name; }

OpenedMovie OpenMovie(const std::string& file_name) {
    return OpenMovie(nullptr, Url(file_name), "file,pipe", ShownName(file_name));
}

OpenedMovie OpenMovie(AVIOContext* input, const std::string& name) {
    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) throw Failure("Memory allocation error");
    raw->pb = input;
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // avformat_open_input frees the context when it fails.
    return OpenMovie(raw, "", "", name);
}

bool IsImageSequence(const OpenedMovie& movie, const std::string& file_name) {
    return std::strcmp(movie.format->iformat->name, "image2") == 0 && IsSequencePattern(file_name);
}

bool InputEnded(int result, bool sequence) { return result == AVERROR_EOF || (result < 0 && sequence); }

// An MPEG transport stream is a run of packets of one size (188 bytes, 192 in Blu-ray's M2TS, 204
// with error correction); a file that ends part of the way into one was cut or is still being
// written, and the frame whose data was under way is lost without the reader saying so.
bool EndsInsideATransportPacket(const OpenedMovie& movie) {
    if (std::strcmp(movie.format->iformat->name, "mpegts") != 0 || movie.format->pb == nullptr) return false;
    const int64_t length = avio_tell(movie.format->pb);
    return length > 0 && length % 188 != 0 && length % 192 != 0 && length % 204 != 0;
}

Ratio RatioOf(AVRational value) {
    if (value.num <= 0 || value.den <= 0) return {};
    return {value.num, value.den};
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

int64_t EstimateFrameCount(const OpenedMovie& movie, Ratio rate, const MovieDecoderOptions& options) {
    const AVStream& stream = *movie.stream;
    int64_t count = stream.nb_frames > 0 ? stream.nb_frames : -1;
    const double seconds = MovieLengthSeconds(movie);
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
    return count;
}

int64_t CountMovieFrames(const std::string& file_name) { return TimeMovieFrames(file_name).frames; }

double MovieFrameTiming::average_rate() const {
    if (frames < 2 || span_us <= 0) return 0.0;
    // n frames over a span of n - 1 durations, and one more for the last frame.
    return static_cast<double>(frames - 1) * 1e6 / static_cast<double>(span_us);
}

MovieFrameTiming TimeMovieFrames(const std::string& file_name) {
    OpenedMovie movie = OpenMovie(file_name);
    PacketPointer packet(av_packet_alloc());
    if (!packet) throw Failure("Memory allocation error");
    const bool sequence = IsImageSequence(movie, file_name);
    int64_t count = 0;
    std::vector<int64_t> times;  // of the stream's time base; in decoding order, sorted below
    for (;;) {
        const int result = av_read_frame(movie.format.get(), packet.get());
        // As the decoder does: an image sequence ends at a missing member.
        if (InputEnded(result, sequence)) break;
        if (result < 0) throw Failure(ShownName(file_name) + ": could not be read: " + FfmpegErrorText(result));
        // Packets that a container's edit list cuts away are decoded for reference but never shown.
        if (packet->stream_index == movie.stream->index && (packet->flags & AV_PKT_FLAG_DISCARD) == 0) {
            ++count;
            const int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (time != AV_NOPTS_VALUE) times.push_back(time);
        }
        av_packet_unref(packet.get());
    }
    MovieFrameTiming timing;
    timing.frames = count;
    // Every frame needs a time of its own to say anything; frames come in presentation order once sorted.
    if (times.size() < 2 || static_cast<int64_t>(times.size()) != count) return timing;
    std::sort(times.begin(), times.end());
    const AVRational base = movie.stream->time_base;
    const auto microseconds = [base](int64_t ticks) { return av_rescale_q(ticks, base, AVRational{1, AV_TIME_BASE}); };
    timing.span_us = microseconds(times.back() - times.front());
    for (std::size_t i = 1; i < times.size(); ++i) {
        const int64_t duration = microseconds(times[i] - times[i - 1]);
        if (duration <= 0) return MovieFrameTiming{.frames = count};  // two frames at one time: no durations
        timing.shortest_us = i == 1 ? duration : std::min(timing.shortest_us, duration);
        timing.longest_us = std::max(timing.longest_us, duration);
    }
    return timing;
}

}  // namespace lumora
