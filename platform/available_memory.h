#pragma once

#include <cstdint>

namespace lumora {

// The memory the system could give a program without swapping: MemAvailable of /proc/meminfo, in
// bytes; -1 when it cannot be told.
int64_t AvailableMemoryBytes();

// MemAvailable from the text of /proc/meminfo ("MemAvailable:   24131676 kB"), in bytes; -1 when
// the text has no such line.
int64_t ParseMemAvailable(const char* meminfo);

}  // namespace lumora
