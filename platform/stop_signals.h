#pragma once

namespace lumora {

// SIGINT and SIGTERM ask a run to stop the way Escape does: the first one only sets a flag that
// the frame loop reads, so that everything is released and every record closed as after a normal
// end. A second one ends the process at once (the default action of that signal), after calling
// `before_forced_end` when one is given; it runs in the signal handler, so it may only do what is
// safe there (RemoveTemporaryFiles is).
void InstallStopSignalHandlers(void (*before_forced_end)() = nullptr);

// True once SIGINT or SIGTERM has arrived.
bool StopRequested();

// The signal that asked to stop (SIGINT or SIGTERM); 0 before one has arrived.
int StopSignal();

}  // namespace lumora
