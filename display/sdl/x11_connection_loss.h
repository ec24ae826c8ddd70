#pragma once

namespace lumora {

// When the X server goes away under a run (it crashed, or its session ended), Xlib's answer is
// exit(), whose static destructors then ask the dead connection to close the window and wait for
// its reply forever. Installed once the video subsystem is up, this ends the process at once
// instead: the console and log lines so far are flushed, a line says what happened, and the status
// is a failure's. The records are not completed, as after any failure of a run.
void EndProcessOnLostX11Connection();

}  // namespace lumora
