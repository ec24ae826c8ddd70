#pragma once

#include <cstdio>
#include <string>

namespace lumora {

// A file written beside its final name and put in place under that name only once it is complete,
// so that a failed or interrupted write never leaves a half-written file under the final name.
//
// Where the filesystem allows it the file has no name at all until Commit (O_TMPFILE), so that
// nothing is left behind whatever ends the process, SIGKILL included. Elsewhere it is a file named
// after the final name, the process id and a counter ("map.bmp.part-1234-0"); those of processes
// that are gone are removed by the next Create for the same name. A symbolic link at the final
// name is followed and the file it points at replaced; the link stays. A device or FIFO at the
// final name (/dev/null, a pipe) is written in place: Commit then only closes it.
//
// Every named temporary file that exists is also known to RemoveTemporaryFilesOnStopSignals, so
// that a tool ended by SIGINT or SIGTERM leaves none behind. An uncommitted temporary file is
// removed by Discard or the destructor.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates a new, empty temporary file beside final_name (or opens the device or FIFO there,
    // waiting for a FIFO's reader as OpenOutputInPlace does). False (with error()) if that fails.
    bool Create(const std::string& final_name);
    // Opens the file for writing with stdio ("wb" or "w"); null (with errno) when that fails.
    std::FILE* OpenStream(const char* mode);
    // Forces what was written onto the disk, so that a crash soon after Commit never leaves an
    // empty file under the final name. False (with error()) if that fails.
    bool FlushToDisk();
    // Puts the file in place under the final name. False (with error()) if that fails; the
    // temporary file is then removed.
    bool Commit();
    void Discard();

    // The name under which the file is written until Commit: one to open, not to show (for a file
    // without a name, a /proc/self/fd path). Empty when there is none.
    const std::string& name() const { return temporary_name_; }
    const std::string& final_name() const { return final_name_; }
    const std::string& error() const { return error_; }

private:
    enum class Kind { None, Unnamed, Named, InPlace };

    bool CreateUnnamed();
    bool CreateNamed();
    bool LinkUnnamed();

    Kind kind_ = Kind::None;
    int descriptor_ = -1;  // held open while the file has no name of its own, or is a device
    int slot_ = -1;        // in the list of files a stop signal removes
    std::string final_name_;
    std::string target_name_;  // the final name with its links followed
    std::string temporary_name_;
    std::string error_;
};

// For programs whose only answer to SIGINT and SIGTERM is to end: removes every temporary file of
// the process, then ends it as the signal would have.
void RemoveTemporaryFilesOnStopSignals();

// What such a program says on standard error when a stop signal ends it (at most 1023 bytes, the
// rest cut off); empty, as at the start, says nothing.
void SetStopSignalMessage(const std::string& message);

// Removes every named temporary file of the process at once; safe in a signal handler.
void RemoveTemporaryFiles();

}  // namespace lumora
