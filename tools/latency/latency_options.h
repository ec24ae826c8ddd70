#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "options/option_set.h"

namespace lumora {

struct GazePoint {
    int32_t x = 0;
    int32_t y = 0;
};

// What lumora-latency is asked to do. The defaults suit the material of its help text: a movie of
// at least 640 x 480 that fills the screen at its own size.
struct LatencyOptions {
    std::string host = "127.0.0.1";
    int port = 7480;            // with a Pupil surface, 50020 unless given
    std::string pupil_surface;  // empty: lumora's TCP gaze client; else a Pupil Core tracker of this surface
    GazePoint a{160, 240};
    GazePoint b{480, 240};
    std::optional<GazePoint> probe;  // screen pixels; none: where A is shown
    int32_t movie_width = 0;         // 0: the movie is the screen's size
    int32_t movie_height = 0;
    int switches = 100;
    int stream_hz = 0;  // 0: stop-and-wait
    int hold_ms = 200;
    int timeout_ms = 2000;
    bool help = false;
};

// Reads the arguments after the program's name. Throws OptionError for a command line that can't be
// followed; the tool exits with 2.
LatencyOptions ParseLatencyOptions(const std::vector<std::string>& arguments);

// The options' lines of the help text, from the declarations ParseLatencyOptions reads.
std::string LatencyOptionsHelp();

}  // namespace lumora
