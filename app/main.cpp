#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/allocation_failure.h"
#include "run/command_line.h"
#include "parameters/parameters.h"
#include "run/run.h"
#include "base/failure.h"
#include "base/log_file.h"
#include "base/version.h"
#include "display/error_box.h"
#include "platform/console_lines.h"
#include "platform/console_title.h"
#include "platform/stop_signals.h"

namespace {

constexpr const char* kBanner = "Lumora, Version %d.%d\n\n";
constexpr const char* kVersionLine = "Lumora, Version %d.%d\n";
// The message of a wrong command line, the same whatever was wrong with it.
constexpr const char* kUsage = "Usage: lumora [parameter_file]";
constexpr const char* kUnknownFailure = "An unknown exception has occurred\n";

// A log file that could not be written is no complete record of the run: said on the console (the
// file is what failed), and the run does not count as a success.
int ReportLogWriteFailure(const lumora::LogFile& log, int status) {
    if (log.write_failure().empty()) return status;
    std::printf("%s\nCould not write log file\n", log.write_failure().c_str());
    return -1;
}

// The one place where a failure reaches the user. Everything the failing code created has already
// been released while the failure travelled here. The console and log lines come before the box, so
// that they are there while the box waits.
int ReportFailure(lumora::LogFile& log, bool error_box, const char* line_format, const char* message) {
    log.Print(line_format, message);
    std::fflush(stdout);
    if (error_box) lumora::ShowErrorBox(message);
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    lumora::WriteConsoleLinesAtOnce();
    lumora::InstallAllocationFailureHandler();
    // Before the display is set up, so that the display library leaves SIGINT and SIGTERM to us.
    lumora::InstallStopSignalHandlers();
    // Declared outside the try block so that the failure report still reaches the log file.
    lumora::LogFile log;
    // The options are taken off before the parameter file's own command line is read, which keeps
    // its usage message.
    const lumora::CommandLine command_line = lumora::ReadCommandLine(argc, argv);
    if (command_line.error.empty() && command_line.help) {
        std::fputs(lumora::CommandLineHelp().c_str(), stdout);
        return 0;
    }
    if (command_line.error.empty() && command_line.version) {
        std::printf(kVersionLine, lumora::kVersionMajor, lumora::kVersionMinor);
        return 0;
    }
    const bool error_box = command_line.error_box;
    try {
        log.Print(kBanner, lumora::kVersionMajor, lumora::kVersionMinor);
        if (!command_line.error.empty()) {
            log.Print("%s\n", command_line.error.c_str());
            throw lumora::Failure(kUsage);
        }
        if (!command_line.hint.empty()) log.Print("%s\n", command_line.hint.c_str());
        std::vector<const char*> parameter_arguments;
        for (const std::string& argument : command_line.parameter_arguments) parameter_arguments.push_back(argument.c_str());
        lumora::Parameters parameters = lumora::LoadParameters(static_cast<int>(parameter_arguments.size()),
                                                               parameter_arguments.data(), log);
        log.PrintLogOnly(kBanner, lumora::kVersionMajor, lumora::kVersionMinor);
        if (!parameters.title.empty()) lumora::SetConsoleTitle(parameters.title);
        lumora::PerformRun(parameters, log, command_line.run);
        // A run that SIGINT or SIGTERM ended kept every record, as after Escape, but did not complete:
        // a script going through a study's sessions must be able to tell.
        const int status = lumora::StopRequested() ? 128 + lumora::StopSignal() : 0;
        return ReportLogWriteFailure(log, status);
    } catch (const lumora::Failure& failure) {
        return ReportLogWriteFailure(log, ReportFailure(log, error_box, "Exception: %s\n", failure.what()));
    } catch (const std::bad_alloc&) {
        return ReportLogWriteFailure(
            log, ReportFailure(log, error_box, "Exception: %s\n", lumora::kAllocationFailureMessage));
    } catch (...) {
        return ReportFailure(log, error_box, "%s", kUnknownFailure);
    }
}
