/*
 * Reads fixation lines from a file that another program keeps writing. ReadFixationLine pulls one
 * bounded line byte by byte, and ScanFixationNumbers parses up to three integers from it.
 * FixationFile::ReadNext combines the two: unless the lock is None, it takes the file's lock first
 * and releases it whether the read succeeds or throws. ReadPair skips lines with fewer than two
 * numbers and rewinds once at the end of the file before giving up.
 */
#include "fixation/fixation_file.h"

#include <cctype>
#include <limits>

#include "base/failure.h"
#include "platform/tick_count.h"

namespace lumora {
namespace {

constexpr std::uint32_t kLockTimeLimitMs = 1000;

bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool ReadFixationLine(LockableFile& file, FixationLine& line) {
    line.text.fill('\0');
    line.length = 0;
    bool read_any = false;
    while (line.length < line.text.size()) {
        char byte = 0;
        const LockableFile::ReadResult result = file.ReadByte(byte);
        if (result == LockableFile::ReadResult::Error) throw Failure("Could not read file");
        // An end after some bytes still returns true, so a last line without a line break is used.
        if (result == LockableFile::ReadResult::End) return read_any;
        read_any = true;
        // For "\r\n" the line feed is read as the next, empty line, which ReadPair then skips.
        if (byte == '\r' || byte == '\n') return true;
        line.text[line.length++] = byte;
    }
    return true;
}

int ScanFixationNumbers(const FixationLine& line, std::array<std::int32_t, 3>& numbers) {
    const char* position = line.text.data();
    const char* const end = position + line.length;
    int count = 0;
    while (count < 3) {
        while (position < end && IsSpace(*position)) ++position;
        bool negative = false;
        if (position < end && (*position == '+' || *position == '-')) {
            negative = *position == '-';
            ++position;
        }
        // A sign with no digit after it also ends the scan, and the sign stays consumed.
        if (position == end || !IsDigit(*position)) break;
        std::int64_t magnitude = 0;
        constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
        for (; position < end && IsDigit(*position); ++position) {
            // Accumulation stops once the magnitude passes 2^31, so long runs of digits cannot
            // overflow int64 yet still clamp: "-2147483648" keeps its value, and "99999999999"
            // becomes INT32_MAX.
            if (magnitude <= kLimit) magnitude = magnitude * 10 + (*position - '0');
        }
        const std::int64_t value = negative ? -magnitude : magnitude;
        numbers[count++] = static_cast<std::int32_t>(
            value < std::numeric_limits<std::int32_t>::min()   ? std::numeric_limits<std::int32_t>::min()
            : value > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                               : value);
    }
    return count;
}

FixationFile::FixationFile(const std::string& path, FixationFileLock lock) : lock_(lock) {
    if (!file_.Open(path)) throw Failure("Could not open specified fixation source file for reading");
}

void FixationFile::ReadNext(std::int32_t& x, std::int32_t& y) {
    if (lock_ == FixationFileLock::None) {
        ReadPair(x, y);
        return;
    }
    Lock();
    try {
        ReadPair(x, y);
    } catch (...) {
        // Leave the writer free even though this run is about to end.
        file_.Unlock();
        throw;
    }
    if (!file_.Unlock()) throw Failure("Could not unlock file");
}

void FixationFile::Lock() {
    const std::uint32_t start = GetTickCount();
    while (!file_.TryLock()) {
        // The loop retries without sleeping. Unsigned subtraction keeps the elapsed time correct
        // when the tick count wraps.
        if (GetTickCount() - start > kLockTimeLimitMs) {
            throw Failure("Could not lock file.  The operation timed out.");
        }
    }
}

void FixationFile::ReadPair(std::int32_t& x, std::int32_t& y) {
    FixationLine line;
    std::array<std::int32_t, 3> numbers{};
    bool rewound = false;
    for (;;) {
        if (!ReadFixationLine(file_, line)) {
            // A second end of file means that even the whole file, read from the top, held no line
            // with two numbers.
            if (rewound) throw Failure("A valid x, y, pupil_diameter triplet was not found");
            if (!file_.Rewind()) throw Failure("Could not read file");
            rewound = true;
            continue;
        }
        if (ScanFixationNumbers(line, numbers) >= 2) {
            x = numbers[0];
            y = numbers[1];
            return;
        }
    }
}

}  // namespace lumora
