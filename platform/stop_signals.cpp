#include "platform/stop_signals.h"

#include <signal.h>

namespace lumora {
namespace {

volatile sig_atomic_t stop_signal = 0;
void (*volatile before_forced_end_action)() = nullptr;

void OnStopSignal(int signal_number) {
    if (stop_signal != 0) {
        if (before_forced_end_action != nullptr) before_forced_end_action();
        ::signal(signal_number, SIG_DFL);
        ::raise(signal_number);
        return;
    }
    stop_signal = signal_number;
}

}  // namespace

void InstallStopSignalHandlers(void (*before_forced_end)()) {
    before_forced_end_action = before_forced_end;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume: the flag is read by the frame loop, not by a failed read.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool StopRequested() { return stop_signal != 0; }

int StopSignal() { return stop_signal; }

}  // namespace lumora
