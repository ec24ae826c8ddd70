#include "playback/movie.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "playback/decoded_stream_source.h"
#include "playback/luv_stream_source.h"
#include "playback/movie_stream.h"
#include "base/failure.h"
#include "base/log_file.h"
#include "base/progress_bar.h"
#include "media/decoded_luv_movie.h"
#include "platform/available_memory.h"
#include "platform/stop_signals.h"

namespace lumora {
namespace {

void ShowLoadProgress(void* progress, int64_t done, int64_t /*total*/) {
    static_cast<ProgressBar*>(progress)->Update(done);
}

}  // namespace

void CheckDecodedMovieFitsInMemory(const std::string& file_name, int64_t movie_bytes, int64_t available_bytes) {
    if (!MovieNeedsStreaming(movie_bytes, available_bytes)) return;
    constexpr double kMiB = 1024.0 * 1024.0;
    char sizes[160];
    std::snprintf(sizes, sizeof sizes, "decoded, the movie needs %.0f MiB of memory and %.0f MiB are available",
                  static_cast<double>(movie_bytes) / kMiB, static_cast<double>(available_bytes) / kMiB);
    throw Failure(file_name + ": " + sizes + "; import it into a LUV file with luvtool import, which is played from "
                                             "disk");
}

Movie::Movie() = default;

Movie::~Movie() {
    stream_.reset();
    if (!FreeLuvFile(&luv_)) std::printf("Could not release the movie: %s\n", luv_.error);
}

void Movie::Load(LogFile& log, const std::string& file_name, int32_t loops, bool reverse, MovieReading reading,
                 const DecodingOptions& decoding) {
    log.Print("Reading \"%s\" header...\n", file_name.c_str());
    // A file without the LUV signature may still be a movie that FFmpeg decodes into the same frames.
    std::optional<DecodedLuvMovie> decoded;
    if (!ReadLuvHeader(&luv_, file_name.c_str())) {
        if (std::strcmp(luv_.error, kBadLuvSignature) != 0) throw Failure(luv_.error);
        decoded.emplace(log, file_name, &luv_, decoding);
    }
    width_ = luv_.width;
    height_ = luv_.height;
    frames_ = luv_.frames;
    grey_ = luv_.grey == 1;
    frames_shown_ = 0;
    frame_rate_ = decoded ? decoded->frame_rate() : 0.0;
    variable_frame_rate_ = decoded && decoded->variable_frame_rate();
    log.Print("%d X %d, %d bpp, %d frames\n", width_, height_, grey_ ? 8 : 12, frames_);
    log.Print("Loading frames into memory...\n");
    const bool decode_whole = reading == MovieReading::Preloaded || reverse || file_name == "-" || decoding.strict;
    if (decoded && decode_whole) {
        // Stopped early by SIGINT or SIGTERM, the run ends before its first frame.
        CheckDecodedMovieFitsInMemory(file_name, LuvTotalSize(&luv_), AvailableMemoryBytes());
        decoded->ReadFrames(StopRequested);
        frames_ = luv_.frames;
    } else if (decoded) {
        auto source = std::make_unique<DecodedStreamSource>(file_name, decoded->decoder_options(),
                                                            decoded->TakeDecoder(), frames_);
        stream_ = std::make_unique<MovieStream>(log, std::move(source), LuvFrameSize(&luv_),
                                                FrameStepper(frames_, loops, reverse), StreamSlots(LuvFrameSize(&luv_)));
    } else if (reading == MovieReading::Streamed ||
               MovieNeedsStreaming(LuvTotalSize(&luv_), AvailableMemoryBytes())) {
        // A movie that memory cannot hold is played from disk; the console says the same either way.
        stream_ = std::make_unique<MovieStream>(log, std::make_unique<LuvStreamSource>(file_name), LuvFrameSize(&luv_),
                                                FrameStepper(frames_, loops, reverse), StreamSlots(LuvFrameSize(&luv_)));
    } else {
        LoadIntoMemory(file_name);
    }
    stepper_ = FrameStepper(frames_, loops, reverse);
    TakeCurrentFrame();
}

void Movie::LoadIntoMemory(const std::string& file_name) {
    // On a terminal only: the console and log lines stay as they are.
    ProgressBar progress("Loading", LuvTotalSize(&luv_), ProgressUnit::Bytes);
    if (!ReadLuvFileWithProgress(&luv_, file_name.c_str(), &ShowLoadProgress, &progress)) throw Failure(luv_.error);
}

void Movie::Release() {
    stream_.reset();
    if (!FreeLuvFile(&luv_)) throw Failure(luv_.error);
}

void Movie::Step(int64_t movie_frames) {
    ++frames_shown_;
    for (int64_t k = 0; k < movie_frames; ++k) {
        stepper_.Step();
        // Once the passes are used up no frame is shown again, and a streamed movie has none to give.
        if (stepper_.finished()) return;
        // A streamed movie hands its frames out in the stepper's order, skipped ones included.
        if (stream_ != nullptr || k + 1 == movie_frames) TakeCurrentFrame();
    }
}

int64_t Movie::StepUnlessLate(int64_t movie_frames) {
    if (!decoded_as_played()) {
        Step(movie_frames);
        return movie_frames;
    }
    ++frames_shown_;
    for (int64_t k = 0; k < movie_frames; ++k) {
        FrameStepper next = stepper_;
        next.Step();
        if (next.finished()) {
            stepper_ = next;
            return k + 1;
        }
        if (!stream_->Ready(next.current())) {
            // The frame shown so far is shown again; the movie goes on from it at the next step.
            ++late_holds_;
            return k;
        }
        stepper_ = next;
        TakeCurrentFrame();
    }
    return movie_frames;
}

bool Movie::decoded_as_played() const { return stream_ != nullptr && stream_->decoded(); }

void Movie::ShowFrame(int32_t index) {
    if (stream_ != nullptr) throw Failure("A replay needs the movie in memory, and it is played from disk");
    if (index < 0 || index >= frames_) throw Failure("No frame " + std::to_string(index) + " in the movie");
    y_plane_ = luv_.y_planes[index];
    u_plane_ = luv_.u_planes[index];
    v_plane_ = luv_.v_planes[index];
    ++frames_shown_;
}

void Movie::TakeCurrentFrame() {
    const int32_t current = stepper_.current();
    if (stream_ != nullptr) {
        y_plane_ = stream_->Take(current);
        u_plane_ = y_plane_ + LuvYPlaneSize(&luv_);
        v_plane_ = u_plane_ + LuvUPlaneSize(&luv_);
    } else {
        y_plane_ = luv_.y_planes[current];
        u_plane_ = luv_.u_planes[current];
        v_plane_ = luv_.v_planes[current];
    }
}

}  // namespace lumora
