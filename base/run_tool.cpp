/*
 * Wraps a tool's main: it has console lines written at once, runs the tool on the arguments after
 * the program name, and turns each kind of exception into a message on standard error and an exit
 * status.
 */
#include "base/run_tool.h"

#include <signal.h>

#include <cstdio>
#include <exception>
#include <new>

#include "platform/console_lines.h"
#include "platform/stop_signals.h"

namespace lumora {
namespace {

void SayOnStandardError(const char* name, const char* message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", name, message);
}

// Ends the process the way the stop signal would have, so that the shell sees the signal.
int EndAsStopSignal() {
    std::fflush(nullptr);
    const int signal_number = StopSignal();
    // With no stop signal recorded, the run ends as an ordinary failure.
    if (signal_number == 0) return kToolFailed;
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    // Reached only if raising the signal with its default action did not end the process.
    return kToolFailed;
}

}  // namespace

int RunTool(const char* name, int argc, char** argv, const std::function<int(const std::vector<std::string>&)>& tool) {
    WriteConsoleLinesAtOnce();
    try {
        return tool(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const UsageMistake& mistake) {
        SayOnStandardError(name, mistake.what());
        if (!mistake.usage().empty()) std::fprintf(stderr, "\n%s", mistake.usage().c_str());
        return kToolUsageMistake;
    } catch (const StoppedBySignal& stopped) {
        SayOnStandardError(name, stopped.what());
        return EndAsStopSignal();
    } catch (const Failure& failure) {
        // UsageMistake and StoppedBySignal derive from Failure, so they must be caught before it.
        // Every other failure falls through to kToolFailed.
        SayOnStandardError(name, failure.what());
    } catch (const std::bad_alloc&) {
        SayOnStandardError(name, "out of memory");
    } catch (const std::exception& exception) {
        SayOnStandardError(name, exception.what());
    } catch (...) {
        SayOnStandardError(name, "An unknown exception has occurred");
    }
    return kToolFailed;
}

}  // namespace lumora
