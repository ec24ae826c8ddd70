#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/temporary_file.h"

namespace lumora {

class LogFile;

// The gaze point of every frame produced, one "%6d%6d%6d" record a line, in the layout the
// fixation file reader takes back. Records are buffered, so that logging never holds up a frame,
// and flushed at least once a second, so that little is lost if the process is killed.
//
// The log is written under a temporary name beside its final name and renamed into place when it
// is closed: a run that fails before its first frame leaves an earlier log of the same name as it
// was, and a run that fails later keeps what it recorded; a run that ends normally leaves its log
// even when it produced no frame. A name that exists and is no regular
// file (/dev/null, a FIFO) is written directly.
class FixationLog {
public:
    FixationLog() = default;
    ~FixationLog();  // keeps what was recorded (see above); reports a failure on the console only
    FixationLog(const FixationLog&) = delete;
    FixationLog& operator=(const FixationLog&) = delete;

    // An empty name leaves the log without a file. Throws "Could not open fixation log file for
    // writing".
    void Open(const std::string& file_name, LogFile& log);
    // Throws "Could not write fixation log file", the file name and the reason on the line before.
    void Write(int x, int y, int third);
    // Flushes, closes and renames the log into place; throws as Write does.
    void Close();

private:
    // Closes the file and renames it into place, unless nothing was recorded and `keep_empty` is
    // false. False (with failure_) when a write, the close or the rename failed.
    bool Finish(bool keep_empty);
    [[noreturn]] void Fail();

    LogFile* log_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string file_name_;
    TemporaryFile temporary_;
    bool recorded_ = false;
    std::uint32_t last_flush_ = 0;
    std::string failure_;
};

}  // namespace lumora
