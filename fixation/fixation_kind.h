#pragma once

#include <cstdint>

namespace lumora {

// Where the gaze comes from, as `fixation_src` names it (fixation_drivers.cpp holds the names). Each
// kind keeps its code; any other value is refused when a source is opened.
enum class FixationKind : std::int32_t {
    Cursor = 0,
    Serial = 1,
    File = 2,
    Dll = 3,
    Network = 4,
    // Chosen by `lumora --gaze`, never by the parameter file.
    PupilCore = 5,
    OpenGaze = 6,
    Lsl = 7,
};

}  // namespace lumora
