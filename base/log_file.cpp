#include "base/log_file.h"

#include <cstdarg>
#include <unistd.h>

#include "base/failure.h"

namespace lumora {

LogFile::~LogFile() { Close(); }

void LogFile::Open(const std::string& file_name) {
    Close();
    file_ = std::fopen(file_name.c_str(), "w");
    if (file_ == nullptr) throw Failure("Could not open log file for writing");
}

void LogFile::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

void LogFile::WriteToFile(const char* format, std::va_list arguments) {
    std::vfprintf(file_, format, arguments);
    std::fflush(file_);
    ::fsync(fileno(file_));
}

void LogFile::Print(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    if (file_ != nullptr) {
        std::va_list copy;
        va_copy(copy, arguments);
        std::vprintf(format, arguments);
        WriteToFile(format, copy);
        va_end(copy);
    } else {
        std::vprintf(format, arguments);
    }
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
