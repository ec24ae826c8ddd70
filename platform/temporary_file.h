#pragma once

#include <string>

namespace lumora {

// A file written under a temporary name in the folder of its final name and renamed over the final
// name only once it is complete, so that a failed or interrupted write never leaves a half-written
// file under the final name. An uncommitted temporary file is removed by Discard or the destructor.
//
// Every temporary file that exists is also known to RemoveTemporaryFilesOnStopSignals, so that a
// tool ended by SIGINT or SIGTERM leaves none behind.
class TemporaryFile {
public:
    TemporaryFile() = default;
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates a new, empty temporary file beside final_name. False (with error()) if none can be made.
    bool Create(const std::string& final_name);
    // Forces what was written to the temporary file onto the disk, so that a crash soon after Commit
    // never leaves an empty file under the final name. False (with error()) if that fails.
    bool FlushToDisk();
    // Renames the temporary file to the final name. False (with error()) if that fails; the
    // temporary file is then removed.
    bool Commit();
    void Discard();

    const std::string& name() const { return temporary_name_; }
    const std::string& final_name() const { return final_name_; }
    const std::string& error() const { return error_; }

private:
    int slot_ = -1;  // in the list of files a stop signal removes
    std::string final_name_;
    std::string temporary_name_;
    std::string error_;
};

// For programs whose only answer to SIGINT and SIGTERM is to end: removes every temporary file of
// the process, then ends it as the signal would have.
void RemoveTemporaryFilesOnStopSignals();

// What such a program says on standard error when a stop signal ends it (at most 1023 bytes, the
// rest cut off); empty, as at the start, says nothing.
void SetStopSignalMessage(const std::string& message);

// Removes every temporary file of the process at once; safe in a signal handler.
void RemoveTemporaryFiles();

}  // namespace lumora
