#include "platform/stop_signals.h"

#include <signal.h>

namespace lumora {
namespace {

volatile sig_atomic_t stop_requested = 0;

void OnStopSignal(int signal_number) {
    if (stop_requested != 0) {
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
        return;
    }
    stop_requested = 1;
}

}  // namespace

void InstallStopSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the flag is read by the frame loop, not by a failed read.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stop_requested != 0; }

}  // namespace lumora
