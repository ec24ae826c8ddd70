#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <vector>

#include "playback/frame_stepper.h"
#include "playback/stream_source.h"

namespace lumora {

class LogFile;

// How many frames of `frame_bytes` the read-ahead ring holds: about a second of playback at 60
// frames per second, within a fixed amount of memory, and never fewer than three.
int StreamSlots(int64_t frame_bytes);

// Whether a movie of `movie_bytes` is better played from disk than loaded: when it would not leave
// a margin of the memory available (`available_bytes`, MemAvailable; negative when unknown, and
// then the movie is loaded as ever).
bool MovieNeedsStreaming(int64_t movie_bytes, int64_t available_bytes);

// A movie played as it is read: a reader thread reads the frames ahead from their source (a LUV
// file on disk, or a decoder), in the order a FrameStepper shows them, into a ring of frame buffers
// allocated once, so that taking the next frame normally finds it already in memory. A frame shown
// twice in a row (the turning frames of a reverse run, every frame of a one-frame movie) is read
// once and keeps its buffer. When the source fails (a LUV file cut short, written to or replaced
// under it; a decoder's read error), taking the next frame fails.
class MovieStream {
public:
    // Starts the reader at `order`'s current frame, `frame_bytes` per frame, and waits until the
    // ring is full (or every frame to show is read; a decoded movie, whose frames keep coming while
    // it plays, waits at most a moment once its first frame is there), then takes the first frame.
    // Throws lumora::Failure with the source's message. `slots` is at least 2: the frame shown and
    // one read ahead.
    MovieStream(LogFile& log, std::unique_ptr<StreamSource> source, int64_t frame_bytes, const FrameStepper& order,
                int slots);
    ~MovieStream();  // stops the reader and closes the source; never throws
    MovieStream(const MovieStream&) = delete;
    MovieStream& operator=(const MovieStream&) = delete;

    // The frame being shown, its planes back to back as in the file; valid until the next Take.
    uint8_t* frame() const { return frame_; }

    // Moves on to `frame`, the next one in the order: gives the buffer of the frame shown back to
    // the reader (unless `frame` is that frame again) and returns the new one, waiting if the reader
    // is behind. Throws lumora::Failure, with the file and what happened to it on the line before,
    // once the reader found the file changed or could not read it.
    uint8_t* Take(int32_t frame);
    // Whether Take(frame) would return at once: the frame is read, or the reader has stopped.
    bool Ready(int32_t frame);

    // The source is a decoder (see StreamSource::decoded).
    bool decoded() const { return decoded_; }

private:
    struct Slot {
        uint8_t* bytes = nullptr;
        int32_t frame = -1;
    };

    void Stop();
    void ReadAhead(FrameStepper order);
    // Reads `frame` into the next free slot; false when the reader is to stop.
    bool ReadInto(int64_t sequence, int32_t frame);
    // Prints the source's notices that the reader passed on. With mutex_ held.
    void PrintNotices();
    [[noreturn]] void ThrowFailure();

    LogFile& log_;
    std::unique_ptr<StreamSource> source_;
    const bool decoded_;
    int64_t frame_bytes_ = 0;
    int slot_count_ = 0;
    std::unique_ptr<uint8_t[]> ring_;
    std::unique_ptr<Slot[]> slots_;

    std::mutex mutex_;
    std::condition_variable read_one_;  // the reader filled a slot, failed or ended
    std::condition_variable freed_one_;  // the player gave a slot back, or the reader is to stop
    // Guarded by mutex_:
    int64_t filled_ = 0;    // slots the reader has filled, counted from the first
    int64_t released_ = 0;  // slots the player has given back
    bool reader_done_ = false;
    bool stopping_ = false;
    bool failed_ = false;
    std::string failure_;              // the message, once the reader failed
    std::string failure_reason_line_;  // the line before it (none when empty)
    std::vector<std::string> notices_;  // the source's, for the player to print

    // The player's own:
    int64_t taken_ = 0;  // the slot of the frame shown
    int32_t frame_index_ = -1;
    uint8_t* frame_ = nullptr;

    std::thread reader_;
};

}  // namespace lumora
