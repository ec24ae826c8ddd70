#pragma once

#include <string>

namespace lumora {

// How an output's name is opened, shared by everything that writes a file.
//
// A symbolic link at the name is followed: the file it points at is what gets written, and the link
// stays. A device or a FIFO at the name (/dev/null, a pipe another program reads) is written in
// place; nothing is ever renamed over it.

// The name of the file an output's name stands for: its symbolic links followed, even to a file
// that does not exist yet. A name that is no link comes back as it is.
std::string ResolveOutputName(const std::string& name);

// True when `name` (links followed) is a device, a FIFO or a socket: something to write in place.
bool IsWrittenInPlace(const char* name);

// Opens `name` for writing in place and returns the descriptor (close-on-exec, blocking writes), or
// -1 with errno. A regular file is created or emptied. A FIFO is opened without blocking and tried
// again until a reader appears; SIGINT or SIGTERM (either ending the process or, with
// InstallStopSignalHandlers, asking it to stop) ends that wait with errno EINTR.
// Allocates nothing, so that it can write a frame's file.
int OpenOutputInPlace(const char* name);

// The reason a failed OpenOutputInPlace gives, with the name: "Stopped while waiting for a reader
// of the FIFO NAME" when a stop signal ended the wait, else "NAME: " and the system's reason.
std::string OutputOpenFailure(const std::string& name, int error);

}  // namespace lumora
