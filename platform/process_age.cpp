#include "platform/process_age.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace lumora {

std::int64_t MicrosecondsSinceProcessStart() {
    // Field 22 of /proc/self/stat is the start in clock ticks since boot; the command name in field
    // 2 may hold spaces and brackets, so the fields are counted from its closing bracket.
    std::ifstream file("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t name_end = stat.rfind(')');
    if (name_end == std::string::npos) return -1;
    std::istringstream fields(stat.substr(name_end + 1));
    std::string field;
    unsigned long long start_ticks = 0;
    for (int number = 3; number <= 22; ++number) {
        if (!(fields >> field)) return -1;
        if (number == 22) start_ticks = std::strtoull(field.c_str(), nullptr, 10);
    }
    const long ticks_per_second = ::sysconf(_SC_CLK_TCK);
    timespec now{};
    if (ticks_per_second <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return -1;
    const std::int64_t now_us = static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    const std::int64_t start_us = static_cast<std::int64_t>(start_ticks) * 1000000 / ticks_per_second;
    return now_us >= start_us ? now_us - start_us : -1;
}

}  // namespace lumora
