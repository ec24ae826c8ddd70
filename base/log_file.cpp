#include "base/log_file.h"

#include <cerrno>
#include <cstdarg>
#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "base/failure.h"
#include "platform/earlier_file.h"
#include "platform/output_file.h"

namespace lumora {

LogFile::~LogFile() { Close(); }

void LogFile::Open(const std::string& file_name) {
    Close();
    // The log of an earlier run in the same place is kept beside it, not written over.
    KeepEarlierFile(file_name);
    // Written in place as it grows, so that a run cut short keeps what it said; a FIFO waits for
    // its reader without holding off a stop signal.
    const int descriptor = OpenOutputInPlace(file_name.c_str());
    file_ = descriptor < 0 ? nullptr : ::fdopen(descriptor, "w");
    if (file_ == nullptr) {
        const int error = errno;
        if (descriptor >= 0) ::close(descriptor);
        // Said on the console only: the file is what failed.
        std::printf("%s\n", OutputOpenFailure(file_name, error).c_str());
        throw Failure("Could not open log file for writing");
    }
    file_name_ = file_name;
    write_failure_.clear();
}

void LogFile::Close() {
    if (file_ != nullptr) {
        if (std::fclose(file_) != 0) NoteWriteFailure();
        file_ = nullptr;
    }
}

void LogFile::WriteToFile(const char* format, std::va_list arguments) {
    const bool written = std::vfprintf(file_, format, arguments) >= 0 && std::fflush(file_) == 0;
    if (!written) NoteWriteFailure();
    // fsync is refused by devices and pipes (/dev/null as the log): that is no lost line.
    if (::fsync(fileno(file_)) != 0 && errno != EINVAL && errno != EROFS) NoteWriteFailure();
}

void LogFile::NoteWriteFailure() {
    if (write_failure_.empty()) write_failure_ = file_name_ + ": " + std::strerror(errno);
}

void LogFile::Print(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    if (file_ != nullptr) {
        std::va_list copy;
        va_copy(copy, arguments);
        Show(format, arguments);
        WriteToFile(format, copy);
        va_end(copy);
    } else {
        Show(format, arguments);
    }
    va_end(arguments);
}

void LogFile::Show(const char* format, std::va_list arguments) {
    if (console_) {
        std::vprintf(format, arguments);
        return;
    }
    char line[1024];
    const int length = std::vsnprintf(line, sizeof line, format, arguments);
    if (length > 0) kept_lines_.append(line, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof line - 1));
}

std::string LogFile::TakeKeptLines() {
    std::string lines;
    lines.swap(kept_lines_);
    return lines;
}

void LogFile::PrintFailureReason(const char* format, ...) {
    // What standard output holds so far comes first, as it would on a terminal.
    if (failure_stream_ != stdout) std::fflush(stdout);
    std::va_list arguments;
    va_start(arguments, format);
    std::va_list copy;
    va_copy(copy, arguments);
    // A host that keeps the console lines (the Python module) keeps a reason meant for stdout too.
    if (failure_stream_ == stdout) {
        Show(format, arguments);
    } else {
        std::vfprintf(failure_stream_, format, arguments);
    }
    if (file_ != nullptr) WriteToFile(format, copy);
    va_end(copy);
    va_end(arguments);
}

void LogFile::PrintLogOnly(const char* format, ...) {
    if (file_ == nullptr) return;
    std::va_list arguments;
    va_start(arguments, format);
    WriteToFile(format, arguments);
    va_end(arguments);
}

}  // namespace lumora
