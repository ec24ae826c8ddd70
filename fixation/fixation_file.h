#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/lockable_file.h"

namespace lumora {

// One line of the fixation file: at most 128 characters, without its line break.
struct FixationLine {
    std::array<char, 128> text{};
    std::size_t length = 0;
};

// Reads the next line from the file's current position, one byte at a time: a carriage return or
// a line feed ends it, and so does the end of the file; a line of 128 characters ends there and
// the rest comes as the next line. False when the file ended before any byte. Throws
// "Could not read file".
bool ReadFixationLine(LockableFile& file, FixationLine& line);

// Reads up to three whole numbers from the line the way "%d%d%d" does (white space, an optional
// sign, digits), stopping at the first that isn't there; returns how many were read. A number
// beyond the 32-bit range is clamped to it.
int ScanFixationNumbers(const FixationLine& line, std::array<std::int32_t, 3>& numbers);

// Whether each read of the fixation file holds the lock its writer takes too.
enum class FixationFileLock {
    Shared,  // a shared lock over the writer's range for the length of each read
    None,    // no lock: for a file that nobody writes while it is read (offline rendering)
};

// The text file that another program keeps writing: lines of x, y and an optional pupil diameter
// (read and not used), in movie pixels. Each ReadNext takes the next line that holds at least two
// numbers, going back to the top once when it runs out, so that a file of many lines plays back
// one line per frame and a file rewritten as a single line is read afresh every frame.
class FixationFile {
public:
    // Throws "Could not open specified fixation source file for reading".
    explicit FixationFile(const std::string& path, FixationFileLock lock = FixationFileLock::Shared);

    // With the shared lock, under the writer's lock, retried for up to 1000 ms ("Could not lock
    // file.  The operation timed out."). Throws "A valid x, y, pupil_diameter triplet was not
    // found" when neither the rest of the file nor the whole of it holds such a line, and "Could
    // not read file" and "Could not unlock file".
    void ReadNext(std::int32_t& x, std::int32_t& y);

    void Close() { file_.Close(); }

private:
    void Lock();
    void ReadPair(std::int32_t& x, std::int32_t& y);

    LockableFile file_;
    FixationFileLock lock_;
};

}  // namespace lumora
