#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace lumora {

class LogFile;

// The gaze point of every frame produced, one "%6d%6d%6d" record a line, in the layout the
// fixation file reader takes back. Records are buffered, so that logging never holds up a frame,
// and flushed at least once a second, so that little is lost if the process is killed. A record
// that can't be written ends the run: the log is a record the user asked for.
class FixationLog {
public:
    FixationLog() = default;
    ~FixationLog();  // reached by a failure on its way out: a write failure goes to the console only
    FixationLog(const FixationLog&) = delete;
    FixationLog& operator=(const FixationLog&) = delete;

    // An empty name leaves the log without a file. Throws "Could not open fixation log file for
    // writing".
    void Open(const std::string& file_name, LogFile& log);
    // Throws "Could not write fixation log file", the file name and the reason on the line before.
    void Write(int x, int y, int third);
    // Flushes and closes the file; throws as Write does.
    void Close();

private:
    // Closes the file. False (with failure_) when a write or the close failed.
    bool Finish();
    [[noreturn]] void Fail();

    LogFile* log_ = nullptr;
    std::FILE* file_ = nullptr;
    std::string file_name_;
    std::uint32_t last_flush_ = 0;
    std::string failure_;
};

}  // namespace lumora
