#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/temporary_file.h"

namespace lumora {

class LogFile;

// A record the user asked for (the fixation log, the timing record): a text file written a line per
// frame, buffered so that writing never holds up a frame and flushed at least once a second, so
// that a full disk shows within a second. A process killed outright (SIGKILL) leaves no record: its
// file had no name yet, or only a temporary one that the next run of the same name removes.
//
// It is written as a TemporaryFile beside its final name and put in place when it is closed: a run
// that fails before its first record leaves an earlier file of the same name as it was, and a run
// that fails later keeps what it recorded; a run that ends normally leaves its file even when it
// recorded nothing. A name that is a device or a FIFO (/dev/null, a pipe) is written in place, and
// a link's target is replaced, as TemporaryFile does.
class RecordFile {
public:
    // `what` names the record in the opening line ("fixation log file"); the two texts are the
    // messages of a failed open and of a failed write.
    RecordFile(const char* what, const char* could_not_open, const char* could_not_write)
        : what_(what), could_not_open_(could_not_open), could_not_write_(could_not_write) {}
    ~RecordFile();  // keeps what was recorded (see above); reports a failure on the console only
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;

    // An empty name leaves the record without a file. Throws the open message.
    void Open(const std::string& file_name, LogFile& log);
    bool is_open() const { return file_ != nullptr; }
    // A line that is no record (a header): it does not count as something recorded.
    void WriteHeader(const char* text);
    // One record. Throws the write message, the file name and the reason on the line before.
    [[gnu::format(printf, 2, 3)]] void Write(const char* format, ...);
    // Flushes, closes and renames the file into place; throws as Write does.
    void Close();

private:
    // Closes the file and renames it into place, unless nothing was recorded and `keep_empty` is
    // false. False (with failure_) when a write, the close or the rename failed.
    bool Finish(bool keep_empty);
    [[noreturn]] void Fail();

    const char* what_;
    const char* could_not_open_;
    const char* could_not_write_;
    LogFile* log_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string file_name_;
    TemporaryFile temporary_;
    bool recorded_ = false;
    std::int64_t last_flush_us_ = 0;  // of the monotonic clock
    std::string failure_;
};

}  // namespace lumora
