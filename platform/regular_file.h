#pragma once

#include <cstdio>
#include <string>

namespace lumora {

// Opens `path` for reading when it is a regular file, and refuses anything else - a folder, a FIFO,
// a device - as if it could not be opened. Whole-file readers use it: a FIFO would block the open
// until some writer came, and /dev/zero would be read for ever. The open itself never blocks, so a
// FIFO is refused at once. Returns the descriptor (close-on-exec, blocking reads) or -1.
int OpenRegularFileForReading(const char* path);

// The same, as a binary stdio stream; null when refused.
std::FILE* OpenRegularFileStream(const char* path);

// A user's text file (gaze samples, a timing record, a field) opened by the rule above and read a
// line at a time as std::getline reads lines: the line feed is dropped, and a last line without one
// is still a line. A file refused or not found reads as not open.
class RegularTextFile {
public:
    explicit RegularTextFile(const std::string& path) : file_(OpenRegularFileStream(path.c_str())) {}
    ~RegularTextFile();
    RegularTextFile(const RegularTextFile&) = delete;
    RegularTextFile& operator=(const RegularTextFile&) = delete;

    bool is_open() const { return file_ != nullptr; }
    // The next line into `line`; false at the end of the file, on a read error or when not open.
    bool ReadLine(std::string& line);
    // Whether a read failed (the end of the file is no failure).
    bool read_failed() const { return file_ != nullptr && std::ferror(file_) != 0; }

private:
    std::FILE* file_;
};

}  // namespace lumora
