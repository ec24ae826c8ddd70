#pragma once

#include <cstdio>
#include <string>

namespace lumora {

class LogFile;

// The gaze point of every frame produced, one "%6d%6d%6d" record a line, in the layout the
// fixation file reader takes back. Records are buffered, not flushed one by one, so that logging
// never holds up a frame.
class FixationLog {
public:
    FixationLog() = default;
    ~FixationLog();
    FixationLog(const FixationLog&) = delete;
    FixationLog& operator=(const FixationLog&) = delete;

    // An empty name leaves the log without a file. Throws "Could not open fixation log file for
    // writing".
    void Open(const std::string& file_name, LogFile& log);
    void Write(int x, int y, int third);
    void Close();

private:
    std::FILE* file_ = nullptr;
};

}  // namespace lumora
