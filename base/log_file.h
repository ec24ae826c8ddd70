#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace lumora {

// The console-plus-file logger. Print goes to standard output and, when a log file is open, to the
// file; PrintLogOnly goes to the file only. Every write to the file is flushed and synced, so that
// the log survives a crash or a power cut in the middle of an experiment.
class LogFile {
public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Opens (truncating) the named file, closing any file open before; a regular file already there
    // (an earlier run's log) is first moved beside it under a dated name (see KeepEarlierFile). Throws
    // "Could not open log file for writing".
    void Open(const std::string& file_name);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }

    // The first failed write to the log file, as "name: reason", or empty. Printing goes on to the
    // console; the main function reports it when the run ends.
    const std::string& write_failure() const { return write_failure_; }

    // Off: what Print would show on the console is kept instead, for a host (the Python module)
    // that reports it with a failure rather than on standard output. On by default.
    void set_console(bool shown) { console_ = shown; }
    // The lines kept while the console was off, emptied by the call.
    std::string TakeKeptLines();

    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void PrintLogOnly(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // A failure's reason, the line before its message: to the log file, and on the console to the
    // stream the program reports its failures on, so that reason and message stay together when one
    // of the streams is redirected. Standard output unless SetFailureStream says otherwise.
    void PrintFailureReason(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // For a program whose failure messages go to standard error (the offline tools).
    void SetFailureStream(std::FILE* stream) { failure_stream_ = stream; }

private:
    void WriteToFile(const char* format, std::va_list arguments);
    // Prints on the console, or keeps the text while the console is off.
    void Show(const char* format, std::va_list arguments);
    void NoteWriteFailure();

    std::FILE* file_ = nullptr;
    std::FILE* failure_stream_ = stdout;
    std::string file_name_;
    std::string write_failure_;
    bool console_ = true;
    std::string kept_lines_;
};

}  // namespace lumora
