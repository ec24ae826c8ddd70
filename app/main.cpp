#include <cstdio>
#include <new>

#include "app/allocation_failure.h"
#include "app/parameters.h"
#include "app/run.h"
#include "app/version.h"
#include "base/failure.h"
#include "base/log_file.h"
#include "display/error_box.h"
#include "platform/console_title.h"
#include "platform/stop_signals.h"

namespace {

constexpr const char* kBanner = "Lumora, Version %d.%d\n\n";
constexpr const char* kUnknownFailure = "An unknown exception has occurred\n";

// A log file that could not be written is no complete record of the run: said on the console (the
// file is what failed), and the run does not count as a success.
int ReportLogWriteFailure(const lumora::LogFile& log, int status) {
    if (log.write_failure().empty()) return status;
    std::printf("%s\nCould not write log file\n", log.write_failure().c_str());
    return -1;
}

// The one place where a failure reaches the user. Everything the failing code created has already
// been released while the failure travelled here.
int ReportFailure(lumora::LogFile& log, const char* message) {
    log.Print("Exception: %s\n", message);
    lumora::ShowErrorBox(message);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    lumora::InstallAllocationFailureHandler();
    // Before the display is set up: SDL then leaves SIGINT and SIGTERM to us.
    lumora::InstallStopSignalHandlers();
    // Declared outside the try block so that the failure report still reaches the log file.
    lumora::LogFile log;
    try {
        log.Print(kBanner, lumora::kVersionMajor, lumora::kVersionMinor);
        lumora::Parameters parameters = lumora::LoadParameters(argc, argv, log);
        log.PrintLogOnly(kBanner, lumora::kVersionMajor, lumora::kVersionMinor);
        if (!parameters.title.empty()) lumora::SetConsoleTitle(parameters.title);
        lumora::PerformRun(parameters, log);
        return ReportLogWriteFailure(log, 0);
    } catch (const lumora::Failure& failure) {
        return ReportLogWriteFailure(log, ReportFailure(log, failure.what()));
    } catch (const std::bad_alloc&) {
        return ReportLogWriteFailure(log, ReportFailure(log, lumora::kAllocationFailureMessage));
    } catch (...) {
        log.Print("%s", kUnknownFailure);
        lumora::ShowErrorBox(kUnknownFailure);
        return -1;
    }
}
