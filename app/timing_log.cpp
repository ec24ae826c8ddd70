#include "app/timing_log.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>

#include <sys/stat.h>

#include "base/failure.h"
#include "base/log_file.h"
#include "platform/tick_count.h"

namespace lumora {
namespace {

constexpr const char* kCouldNotWrite = "Could not write timing log file";
constexpr const char* kHeader =
    "frame,movie_frame,gaze_x,gaze_y,sample_us,work_start_us,work_end_us,present_us,interval_us,missed\n";
constexpr std::uint32_t kFlushIntervalMs = 1000;

// A device or FIFO named as the record is written to as it is; renaming over it would replace it.
bool ExistsAsNonRegularFile(const std::string& name) {
    struct stat status {};
    return ::stat(name.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

}  // namespace

TimingLog::~TimingLog() {
    // Reached by a failure on its way out: the failure is the message, this goes on the console.
    if (file_ != nullptr && !Finish(false)) std::printf("%s\n%s\n", failure_.c_str(), kCouldNotWrite);
}

void TimingLog::Open(const std::string& file_name, LogFile& log) {
    Close();
    if (file_name.empty()) return;
    log_ = &log;
    file_name_ = file_name;
    log.Print("Opening timing log file \"%s\"...\n", file_name.c_str());
    if (ExistsAsNonRegularFile(file_name)) {
        file_ = std::fopen(file_name.c_str(), "w");
    } else if (temporary_.Create(file_name)) {
        file_ = std::fopen(temporary_.name().c_str(), "w");
        if (file_ == nullptr) temporary_.Discard();
    }
    if (file_ == nullptr) throw Failure("Could not open timing log file for writing");
    recorded_ = false;
    last_flush_ = GetTickCount();
    if (std::fputs(kHeader, file_) < 0) Fail();
}

void TimingLog::Write(const FrameTiming& timing) {
    ++frames_;
    if (timing.missed) ++missed_;
    if (timing.sample_us != 0) gaze_ages_.Add(timing.present_us - timing.sample_us);
    if (file_ == nullptr) return;
    recorded_ = true;
    if (std::fprintf(file_, "%d,%d,%" PRId32 ",%" PRId32 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%" PRId64 ",%d\n",
                     timing.frame, timing.movie_frame, timing.gaze_x, timing.gaze_y, timing.sample_us,
                     timing.work_start_us, timing.work_end_us, timing.present_us, timing.interval_us,
                     timing.missed ? 1 : 0) < 0) {
        Fail();
    }
    const std::uint32_t now = GetTickCount();
    if (now - last_flush_ >= kFlushIntervalMs) {
        last_flush_ = now;
        if (std::fflush(file_) != 0) Fail();
    }
}

void TimingLog::PrintSummary(LogFile& log) const {
    log.Print("Timing: %" PRId64 " frames, %" PRId64 " missed refreshes, gaze age at present: median %.1f ms, "
              "95th percentile %.1f ms\n",
              frames_, missed_, gaze_ages_.PercentileMs(0.5), gaze_ages_.PercentileMs(0.95));
}

void TimingLog::Close() {
    if (file_ != nullptr && !Finish(true)) {
        log_->Print("%s\n", failure_.c_str());
        throw Failure(kCouldNotWrite);
    }
}

bool TimingLog::Finish(bool keep_empty) {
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
    // A run that failed before its first frame leaves an earlier record of the same name as it was.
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

void TimingLog::Fail() {
    const std::string reason = file_name_ + ": " + std::strerror(errno);
    Finish(false);  // keeps what reached the file
    log_->Print("%s\n", reason.c_str());
    throw Failure(kCouldNotWrite);
}

}  // namespace lumora
