#pragma once

#include <cstdint>

namespace lumora {

// Where the gaze comes from, numbered as the fixation_src parameter sets it.
enum class FixationKind : std::int32_t {
    Cursor = 0,
    Serial = 1,
    File = 2,
    Dll = 3,
    Network = 4,
};

}  // namespace lumora
