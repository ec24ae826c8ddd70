#include "app/fixation_log.h"

#include "base/failure.h"
#include "base/log_file.h"

namespace lumora {

FixationLog::~FixationLog() { Close(); }

void FixationLog::Open(const std::string& file_name, LogFile& log) {
    Close();
    if (file_name.empty()) return;
    log.Print("Opening fixation log file \"%s\"...\n", file_name.c_str());
    file_ = std::fopen(file_name.c_str(), "w");
    if (file_ == nullptr) throw Failure("Could not open fixation log file for writing");
}

void FixationLog::Write(int x, int y, int third) {
    if (file_ != nullptr) std::fprintf(file_, "%6d%6d%6d\n", x, y, third);
}

void FixationLog::Close() {
    if (file_ != nullptr) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

}  // namespace lumora
