#include "playback/movie_stream.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <new>

#include "base/failure.h"
#include "base/log_file.h"
#include "base/progress_bar.h"
#include "platform/large_pages.h"
#include "platform/monotonic_clock.h"

namespace lumora {
namespace {

// The ring's memory: at 1920 x 1080 in colour it holds 64 frames, about a second at 60 frames a
// second, enough to ride out the disk's slow moments.
constexpr int64_t kReadAheadBytes = int64_t{256} << 20;
constexpr int kFewestSlots = 3;
constexpr int kMostSlots = 64;
// Memory the rest of the run and the rest of the machine keep, beyond a movie loaded whole.
constexpr int64_t kLeastMemoryMargin = int64_t{512} << 20;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
// How long a decoded movie's start waits for the ring to fill once its first frame is there: the
// decoder goes on filling it while the movie plays, and the first frame is not held back for long.
constexpr int64_t kDecodedStartWaitUs = 250000;

}  // namespace

int StreamSlots(int64_t frame_bytes) {
    if (frame_bytes <= 0) return kMostSlots;
    return static_cast<int>(std::clamp<int64_t>(kReadAheadBytes / frame_bytes, kFewestSlots, kMostSlots));
}

bool MovieNeedsStreaming(int64_t movie_bytes, int64_t available_bytes) {
    if (available_bytes < 0) return false;
    const int64_t margin = std::max(available_bytes / 8, kLeastMemoryMargin);
    return movie_bytes > available_bytes - margin;
}

MovieStream::MovieStream(LogFile& log, std::unique_ptr<StreamSource> source, int64_t frame_bytes,
                         const FrameStepper& order, int slots)
    : log_(log), source_(std::move(source)), decoded_(source_->decoded()), frame_bytes_(frame_bytes) {
    try {
        slot_count_ = std::max(slots, 2);
        ring_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<std::size_t>(frame_bytes_ * slot_count_));
        PreferLargePages(ring_.get(), static_cast<std::size_t>(frame_bytes_ * slot_count_));
        slots_ = std::make_unique<Slot[]>(static_cast<std::size_t>(slot_count_));
        for (int i = 0; i < slot_count_; ++i) slots_[i].bytes = ring_.get() + i * frame_bytes_;

        // The reader takes no signals: SIGINT and SIGTERM reach the player's thread, which acts on
        // them between frames.
        sigset_t all;
        sigset_t previous;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &previous);
        try {
            reader_ = std::thread(&MovieStream::ReadAhead, this, order);
        } catch (...) {
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            throw;
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);

        // Playback starts with the ring full, so that the first frames never wait for the disk.
        ProgressBar progress(decoded_ ? "Decoding ahead" : "Streaming from disk, reading ahead", slot_count_,
                             ProgressUnit::Frames);
        const int64_t started_us = MonotonicMicroseconds();
        std::unique_lock lock(mutex_);
        while (!failed_ && !reader_done_ && filled_ < slot_count_) {
            if (decoded_ && filled_ > 0 && MonotonicMicroseconds() - started_us >= kDecodedStartWaitUs) break;
            read_one_.wait_for(lock, kProgressInterval);
            progress.Update(filled_);
        }
        if (failed_) {
            lock.unlock();
            ThrowFailure();
        }
        PrintNotices();
        frame_index_ = slots_[0].frame;
        frame_ = slots_[0].bytes;
    } catch (...) {
        Stop();
        throw;
    }
}

MovieStream::~MovieStream() { Stop(); }

void MovieStream::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    freed_one_.notify_all();
    if (reader_.joinable()) reader_.join();
}

uint8_t* MovieStream::Take(int32_t frame) {
    if (frame == frame_index_) return frame_;
    std::unique_lock lock(mutex_);
    released_ = taken_ + 1;
    freed_one_.notify_all();
    read_one_.wait(lock, [this] { return failed_ || reader_done_ || filled_ > taken_ + 1; });
    // A change found while frames were still in the ring ends playback at once: those frames may
    // already be the changed file's.
    if (failed_) {
        lock.unlock();
        ThrowFailure();
    }
    PrintNotices();
    if (filled_ <= taken_ + 1 || slots_[(taken_ + 1) % slot_count_].frame != frame) {
        throw Failure("The movie stream lost its place in the playback order");
    }
    ++taken_;
    frame_index_ = frame;
    frame_ = slots_[taken_ % slot_count_].bytes;
    return frame_;
}

bool MovieStream::Ready(int32_t frame) {
    if (frame == frame_index_) return true;
    std::lock_guard lock(mutex_);
    return failed_ || reader_done_ || filled_ > taken_ + 1;
}

void MovieStream::PrintNotices() {
    for (const std::string& line : notices_) log_.Print("%s\n", line.c_str());
    notices_.clear();
}

void MovieStream::ThrowFailure() {
    // The reader wrote both before it published the failure and then stopped.
    if (!failure_reason_line_.empty()) log_.PrintFailureReason("%s\n", failure_reason_line_.c_str());
    throw Failure(failure_);
}

void MovieStream::ReadAhead(FrameStepper order) {
    int64_t sequence = 0;
    int32_t previous = -1;
    for (;;) {
        const int32_t frame = order.current();
        if (frame != previous) {
            if (!ReadInto(sequence++, frame)) return;
            previous = frame;
        }
        // A one-frame movie shows its frame for ever: there is nothing more to read.
        if (order.frames() == 1) break;
        order.Step();
        if (order.finished()) break;
    }
    std::lock_guard lock(mutex_);
    reader_done_ = true;
    read_one_.notify_all();
}

bool MovieStream::ReadInto(int64_t sequence, int32_t frame) {
    {
        std::unique_lock lock(mutex_);
        freed_one_.wait(lock, [this, sequence] { return stopping_ || sequence - released_ < slot_count_; });
        if (stopping_) return false;
    }
    Slot& slot = slots_[sequence % slot_count_];
    const uint8_t* previous = sequence == 0 ? nullptr : slots_[(sequence - 1) % slot_count_].bytes;
    std::string reason_line;
    std::string failure;
    bool read = false;
    // Nothing may leave the reader's thread: a failure is handed to the player, who throws it.
    try {
        source_->Read(frame, slot.bytes, previous);
        read = true;
    } catch (const StreamReadFailure& failed) {
        reason_line = failed.reason_line();
        failure = failed.what();
    } catch (const std::bad_alloc&) {
        failure = "Out of memory while reading the movie";
    } catch (const std::exception& failed) {
        failure = failed.what();
    }
    std::vector<std::string> notices = source_->TakeNotices();
    std::lock_guard lock(mutex_);
    notices_.insert(notices_.end(), notices.begin(), notices.end());
    if (read) {
        slot.frame = frame;
        ++filled_;
    } else {
        failure_reason_line_ = std::move(reason_line);
        failure_ = std::move(failure);
        failed_ = true;
    }
    read_one_.notify_all();
    return read;
}

}  // namespace lumora
