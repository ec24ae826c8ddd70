#include "app/fixation_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/log_file.h"
#include "platform/tick_count.h"

namespace lumora {
namespace {

constexpr const char* kCouldNotWrite = "Could not write fixation log file";
constexpr std::uint32_t kFlushIntervalMs = 1000;

// A device or FIFO named as the log is written to as it is; renaming over it would replace it.
bool ExistsAsNonRegularFile(const std::string& name) {
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

}  // namespace

FixationLog::~FixationLog() {
    // Reached by a failure on its way out: the failure is the message, this goes on the console.
    if (file_ != nullptr && !Finish(false)) std::printf("%s\n%s\n", failure_.c_str(), kCouldNotWrite);
}

void FixationLog::Open(const std::string& file_name, LogFile& log) {
    Close();
    if (file_name.empty()) return;
    log_ = &log;
    file_name_ = file_name;
    log.Print("Opening fixation log file \"%s\"...\n", file_name.c_str());
    if (ExistsAsNonRegularFile(file_name)) {
        file_ = std::fopen(file_name.c_str(), "w");
    } else if (temporary_.Create(file_name)) {
        file_ = std::fopen(temporary_.name().c_str(), "w");
        if (file_ == nullptr) temporary_.Discard();
    }
    if (file_ == nullptr) throw Failure("Could not open fixation log file for writing");
    recorded_ = false;
    last_flush_ = GetTickCount();
}

void FixationLog::Write(int x, int y, int third) {
    if (file_ == nullptr) return;
    recorded_ = true;
    if (std::fprintf(file_, "%6d%6d%6d\n", x, y, third) < 0) Fail();
    const std::uint32_t now = GetTickCount();
    if (now - last_flush_ >= kFlushIntervalMs) {
        last_flush_ = now;
        if (std::fflush(file_) != 0) Fail();
    }
}

void FixationLog::Close() {
    if (file_ != nullptr && !Finish(true)) {
        log_->Print("%s\n", failure_.c_str());
        throw Failure(kCouldNotWrite);
    }
}

bool FixationLog::Finish(bool keep_empty) {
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
    // A run that failed before its first frame leaves an earlier log of the same name as it was.
    if (!recorded_ && !keep_empty) {
        temporary_.Discard();
        return true;
    }
    if (!temporary_.name().empty() && !temporary_.Commit()) {
        failure_ = temporary_.error();
        return false;
    }
    return true;
}

void FixationLog::Fail() {
    const std::string reason = file_name_ + ": " + std::strerror(errno);
    Finish(false);  // keeps what reached the file
    log_->Print("%s\n", reason.c_str());
    throw Failure(kCouldNotWrite);
}

}  // namespace lumora
