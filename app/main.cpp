#include <new>

#include "app/allocation_failure.h"
#include "app/parameters.h"
#include "app/run.h"
#include "base/failure.h"
#include "base/log_file.h"
#include "base/version.h"
#include "display/error_box.h"
#include "platform/console_title.h"

namespace {

constexpr const char* kBanner = "Lumora, Version %d.%d\n\n";
constexpr const char* kUnknownFailure = "An unknown exception has occurred\n";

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
    // Declared outside the try block so that the failure report still reaches the log file.
    lumora::LogFile log;
    try {
        log.Print(kBanner, lumora::kVersionMajor, lumora::kVersionMinor);
        lumora::Parameters parameters = lumora::LoadParameters(argc, argv, log);
        log.PrintLogOnly(kBanner, lumora::kVersionMajor, lumora::kVersionMinor);
        if (!parameters.title.empty()) lumora::SetConsoleTitle(parameters.title);
        lumora::PerformRun(parameters, log);
        return 0;
    } catch (const lumora::Failure& failure) {
        return ReportFailure(log, failure.what());
    } catch (const std::bad_alloc&) {
        return ReportFailure(log, lumora::kAllocationFailureMessage);
    } catch (...) {
        log.Print("%s", kUnknownFailure);
        lumora::ShowErrorBox(kUnknownFailure);
        return -1;
    }
}
