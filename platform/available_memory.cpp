/*
 * Reads /proc/meminfo into a fixed buffer and scans it line by line for MemAvailable, converting
 * kilobytes to bytes. -1 stands for a file that cannot be opened, a missing line, another unit or
 * a value too large for bytes.
 */
#include "platform/available_memory.h"

#include <fcntl.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace lumora {

int64_t ParseMemAvailable(const char* meminfo) {
    if (meminfo == nullptr) return -1;
    for (const char* line = meminfo; line != nullptr && *line != '\0';) {
        int64_t kilobytes = 0;
        char unit[8] = "";
        // Example: "MemAvailable:   24131676 kB" gives 24131676 × 1024 = 24710836224 bytes; the
        // upper bound keeps that product inside int64_t.
        if (std::strncmp(line, "MemAvailable:", 13) == 0 &&
            std::sscanf(line + 13, "%" SCNd64 " %7s", &kilobytes, unit) == 2 && std::strcmp(unit, "kB") == 0 &&
            kilobytes >= 0 && kilobytes <= INT64_MAX / 1024) {
            return kilobytes * 1024;
        }
        // Steps to the start of the next line; a last line with no line feed ends the loop.
        line = std::strchr(line, '\n');
        if (line != nullptr) ++line;
    }
    return -1;
}

int64_t AvailableMemoryBytes() {
    const int descriptor = ::open("/proc/meminfo", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    // The whole file is a few kilobytes; MemAvailable is near its top.
    char text[8192];
    std::size_t length = 0;
    ssize_t got = 0;
    // One byte is kept for the NUL; reading stops when the buffer is full, at end of file, or on
    // an error, keeping what was read.
    while (length < sizeof text - 1 && (got = ::read(descriptor, text + length, sizeof text - 1 - length)) > 0) {
        length += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    text[length] = '\0';
    return ParseMemAvailable(text);
}

}  // namespace lumora
