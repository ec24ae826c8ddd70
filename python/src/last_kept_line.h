#pragma once

#include <cstddef>
#include <string>

#include "base/log_file.h"

namespace lumora {

// Takes the lines the log kept and gives the one printed last (empty when none): the line a failing
// step prints just before it throws, where the earlier lines are progress.
inline std::string TakeLastKeptLine(LogFile& log) {
    std::string lines = log.TakeKeptLines();
    if (!lines.empty() && lines.back() == '\n') lines.pop_back();
    const std::size_t last = lines.rfind('\n');
    if (last != std::string::npos) lines.erase(0, last + 1);
    return lines;
}

}  // namespace lumora
