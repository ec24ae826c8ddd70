#pragma once

#include <string>

namespace lumora {

// A file that another process keeps writing, read here under an advisory whole-file read lock.
// The writer takes a write lock over the same range while it writes (examples/fixation_writer.py),
// so a reader holding the lock never sees a half-written line. Locks are per process: two objects
// of one process never block each other.
class LockableFile {
public:
    enum class ReadResult { Byte, End, Error };

    LockableFile() = default;
    ~LockableFile();
    LockableFile(const LockableFile&) = delete;
    LockableFile& operator=(const LockableFile&) = delete;

    // Opens an existing file for reading only; false when it can't be opened.
    bool Open(const std::string& path);
    void Close();
    bool IsOpen() const { return descriptor_ >= 0; }

    // One attempt at the read lock over bytes 0 to 0xFFFFFFFF; false when a writer holds it.
    bool TryLock();
    // Releases the same range.
    bool Unlock();

    // Reads one byte from the current position.
    ReadResult ReadByte(char& byte);
    // Goes back to the start of the file.
    bool Rewind();

private:
    int descriptor_ = -1;
};

}  // namespace lumora
