#pragma once

#include <string>

#include "run/record_file.h"

namespace lumora {

class LogFile;

// The gaze point of every frame produced, one "%6d%6d%6d" record a line, in the layout the
// fixation file reader takes back. Buffered, flushed at least once a second, and renamed into place
// when closed, as every `RecordFile` is.
class FixationLog {
public:
    // An empty name leaves the log without a file. Throws "Could not open fixation log file for
    // writing".
    void Open(const std::string& file_name, LogFile& log) { file_.Open(file_name, log); }
    // Throws "Could not write fixation log file", the file name and the reason on the line before.
    void Write(int x, int y, int third) { file_.Write("%6d%6d%6d\n", x, y, third); }
    // Flushes, closes and renames the log into place; throws as Write does.
    void Close() { file_.Close(); }

private:
    RecordFile file_{"fixation log file", "Could not open fixation log file for writing",
                     "Could not write fixation log file"};
};

}  // namespace lumora
