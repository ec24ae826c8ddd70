#pragma once

namespace lumora {

// SIGINT and SIGTERM ask a run to stop the way Escape does: the first one only sets a flag that
// the frame loop reads, so that everything is released and every record closed as after a normal
// end. A second one ends the process at once (the default action of that signal).
void InstallStopSignalHandlers();

// True once SIGINT or SIGTERM has arrived.
bool StopRequested();

}  // namespace lumora
