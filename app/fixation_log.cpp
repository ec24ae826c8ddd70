#include "app/fixation_log.h"

#include <cerrno>
#include <cstring>

#include "base/failure.h"
#include "base/log_file.h"
#include "platform/tick_count.h"

namespace lumora {
namespace {

constexpr const char* kCouldNotWrite = "Could not write fixation log file";
constexpr std::uint32_t kFlushIntervalMs = 1000;

}  // namespace

FixationLog::~FixationLog() {
    if (file_ != nullptr && !Finish()) std::printf("%s\n%s\n", failure_.c_str(), kCouldNotWrite);
}

void FixationLog::Open(const std::string& file_name, LogFile& log) {
    Close();
    if (file_name.empty()) return;
    log_ = &log;
    file_name_ = file_name;
    log.Print("Opening fixation log file \"%s\"...\n", file_name.c_str());
    file_ = std::fopen(file_name.c_str(), "w");
    if (file_ == nullptr) throw Failure("Could not open fixation log file for writing");
    last_flush_ = GetTickCount();
}

void FixationLog::Write(int x, int y, int third) {
    if (file_ == nullptr) return;
    if (std::fprintf(file_, "%6d%6d%6d\n", x, y, third) < 0) Fail();
    const std::uint32_t now = GetTickCount();
    if (now - last_flush_ >= kFlushIntervalMs) {
        last_flush_ = now;
        if (std::fflush(file_) != 0) Fail();
    }
}

void FixationLog::Close() {
    if (file_ != nullptr && !Finish()) {
        log_->Print("%s\n", failure_.c_str());
        throw Failure(kCouldNotWrite);
    }
}

bool FixationLog::Finish() {
    const bool written = std::ferror(file_) == 0 && std::fflush(file_) == 0;
    const int write_error = errno;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && closed) return true;
    failure_ = file_name_ + ": " + std::strerror(written ? errno : write_error);
    return false;
}

void FixationLog::Fail() {
    const std::string reason = file_name_ + ": " + std::strerror(errno);
    Finish();  // keeps what reached the file
    log_->Print("%s\n", reason.c_str());
    throw Failure(kCouldNotWrite);
}

}  // namespace lumora
