#include "run/record_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

#include "base/failure.h"
#include "base/log_file.h"
#include "platform/monotonic_clock.h"

namespace lumora {
namespace {

constexpr std::int64_t kFlushIntervalUs = 1000000;

}  // namespace

RecordFile::~RecordFile() {
    // Reached by a failure on its way out: the failure is the message, this goes on the console.
    if (file_ != nullptr && !Finish(false)) std::printf("%s\n%s\n", failure_.c_str(), could_not_write_);
}

void RecordFile::Open(const std::string& file_name, LogFile& log) {
    Close();
    if (file_name.empty()) return;
    log_ = &log;
    file_name_ = file_name;
    log.Print("Opening %s \"%s\"...\n", what_, file_name.c_str());
    if (!temporary_.Create(file_name)) {
        log.Print("%s\n", temporary_.error().c_str());
        throw Failure(could_not_open_);
    }
    file_ = temporary_.OpenStream("w");
    if (file_ == nullptr) {
        log.Print("%s: %s\n", file_name.c_str(), std::strerror(errno));
        temporary_.Discard();
        throw Failure(could_not_open_);
    }
    recorded_ = false;
    last_flush_us_ = MonotonicMicroseconds();
}

void RecordFile::WriteHeader(const char* text) {
    if (file_ != nullptr && std::fputs(text, file_) < 0) Fail();
}

void RecordFile::Write(const char* format, ...) {
    if (file_ == nullptr) return;
    recorded_ = true;
    std::va_list arguments;
    va_start(arguments, format);
    const int written = std::vfprintf(file_, format, arguments);
    va_end(arguments);
    if (written < 0) Fail();
    const std::int64_t now = MonotonicMicroseconds();
    if (now - last_flush_us_ >= kFlushIntervalUs) {
        last_flush_us_ = now;
        if (std::fflush(file_) != 0) Fail();
    }
}

void RecordFile::Close() {
    if (file_ != nullptr && !Finish(true)) {
        log_->Print("%s\n", failure_.c_str());
        throw Failure(could_not_write_);
    }
}

bool RecordFile::Finish(bool keep_empty) {
    const bool written = std::ferror(file_) == 0 && std::fflush(file_) == 0;
    const int write_error = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!written || !closed) {
        failure_ = file_name_ + ": " + std::strerror(written ? errno : write_error);
        // What was recorded before the failure is still worth keeping.
        if (recorded_) temporary_.Commit();
        temporary_.Discard();
        return false;
    }
    // A run that failed before its first record leaves an earlier file of the same name as it was.
    if (!recorded_ && !keep_empty) {
        temporary_.Discard();
        return true;
    }
    if (!temporary_.Commit()) {
        failure_ = temporary_.error();
        return false;
    }
    return true;
}

void RecordFile::Fail() {
    const std::string reason = file_name_ + ": " + std::strerror(errno);
    Finish(false);  // keeps what reached the file
    log_->Print("%s\n", reason.c_str());
    throw Failure(could_not_write_);
}

}  // namespace lumora
