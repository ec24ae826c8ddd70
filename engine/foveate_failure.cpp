/*
 * Turns the calling thread's foveate error into log output: the reason on its own line if there is
 * one, then the text, either thrown or printed.
 */
#include "engine/foveate_failure.h"

#include "base/failure.h"
#include "engine/foveate.h"

namespace lumora {

void ThrowFoveateFailure(LogFile& log) {
    const char* reason = GetFoveateErrorReason();
    if (*reason != '\0') log.PrintFailureReason("%s\n", reason);
    throw Failure(GetFoveateError());
}

void PrintFoveateFailure(LogFile& log) {
    const char* reason = GetFoveateErrorReason();
    if (*reason != '\0') log.Print("%s\n", reason);
    log.Print("%s\n", GetFoveateError());
}

}  // namespace lumora
