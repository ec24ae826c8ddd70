#include "playback/movie_stream.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <chrono>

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
// How often the reader makes sure the file is still the movie it opened.
constexpr int64_t kCheckIntervalUs = 200000;
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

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

MovieStream::MovieStream(LogFile& log, const std::string& file_name, const FrameStepper& order, int slots)
    : log_(log), file_name_(file_name) {
    if (!OpenLuvStream(&file_, file_name_.c_str())) throw Failure(file_.error);
    try {
        frame_bytes_ = LuvFrameSize(&file_.header);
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
        ProgressBar progress("Streaming from disk, reading ahead", slot_count_, ProgressUnit::Frames);
        std::unique_lock lock(mutex_);
        while (failure_ == nullptr && !reader_done_ && filled_ < slot_count_) {
            read_one_.wait_for(lock, kProgressInterval);
            progress.Update(filled_);
        }
        if (failure_ != nullptr) {
            lock.unlock();
            ThrowFailure();
        }
        frame_index_ = slots_[0].frame;
        frame_ = slots_[0].bytes;
    } catch (...) {
        Stop();
        CloseLuvStream(&file_);
        throw;
    }
}

MovieStream::~MovieStream() {
    Stop();
    CloseLuvStream(&file_);
}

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
    read_one_.wait(lock, [this] { return failure_ != nullptr || reader_done_ || filled_ > taken_ + 1; });
    // A change found while frames were still in the ring ends playback at once: those frames may
    // already be the changed file's.
    if (failure_ != nullptr) {
        lock.unlock();
        ThrowFailure();
    }
    if (filled_ <= taken_ + 1 || slots_[(taken_ + 1) % slot_count_].frame != frame) {
        throw Failure("The movie stream lost its place in the playback order");
    }
    ++taken_;
    frame_index_ = frame;
    frame_ = slots_[taken_ % slot_count_].bytes;
    return frame_;
}

void MovieStream::ThrowFailure() {
    // The reader wrote both before it published the failure and then stopped.
    log_.PrintFailureReason("%s: %s\n", file_name_.c_str(), failure_detail_.c_str());
    throw Failure(failure_);
}

void MovieStream::ReadAhead(FrameStepper order) {
    int64_t sequence = 0;
    int32_t previous = -1;
    last_check_us_ = MonotonicMicroseconds();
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
    bool read = ReadLuvStreamFrame(&file_, frame, slot.bytes) != 0;
    const int64_t now = MonotonicMicroseconds();
    if (read && now - last_check_us_ >= kCheckIntervalUs) {
        last_check_us_ = now;
        read = CheckLuvStreamFile(&file_, file_name_.c_str()) != 0;
    }
    std::lock_guard lock(mutex_);
    if (read) {
        slot.frame = frame;
        ++filled_;
    } else {
        failure_detail_ = file_.detail;
        failure_ = file_.error;
    }
    read_one_.notify_all();
    return read;
}

}  // namespace lumora
