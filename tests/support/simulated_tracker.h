#pragma once

// The simulated eye trackers of examples/trackers/, started from a test, and the path they send:
// every sample carries its send time on CLOCK_MONOTONIC as the tracker's time, so what a run shows
// can be checked against the point the path had at that time.

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "tests/support/free_port.h"
#include "tests/support/process.h"

namespace lumora::test {

enum class SimulatedProtocol { Pupil, OpenGaze, Lsl };

inline const char* NameOf(SimulatedProtocol protocol) {
    switch (protocol) {
        case SimulatedProtocol::Pupil:
            return "pupil";
        case SimulatedProtocol::OpenGaze:
            return "opengaze";
        case SimulatedProtocol::Lsl:
            break;
    }
    return "lsl";
}

// One simulated tracker running in the background, and the --gaze address that reaches it. The LSL
// one writes `feed` for the stand-in library (LUMORA_LSL_STANDIN_FEED must name it for the reader),
// in pixels of a 640 x 480 screen, x and y in channels 1 and 2.
class SimulatedTracker {
public:
    SimulatedTracker(SimulatedProtocol protocol, const std::string& trackers, const std::string& feed, const std::string& standin, std::vector<std::string> options,
                     const std::string& address_options = "") {
        // Each script starts with its interpreter, Debian's /usr/bin/python3 with python3-zmq and
        // python3-msgpack.
        std::vector<std::string> command;
        std::string query;
        if (protocol == SimulatedProtocol::Pupil) {
            const int port = FreePort();
            command.insert(command.end(), {trackers + "/pupil_tracker.py", "--port", std::to_string(port),
                                           "--surface", "screen"});
            address_ = "pupil://127.0.0.1:" + std::to_string(port) + "/screen";
        } else if (protocol == SimulatedProtocol::OpenGaze) {
            const int port = FreePort();
            command.insert(command.end(), {trackers + "/opengaze_tracker.py", "--port", std::to_string(port)});
            address_ = "opengaze://127.0.0.1:" + std::to_string(port);
        } else {
            command.insert(command.end(), {trackers + "/lsl_tracker.py", feed, "--screen", "640x480",
                                           "--x-channel", "1"});
            address_ = "lsl://type=Gaze";
            query = "channels=1,2&library=" + standin;
        }
        if (!address_options.empty()) query += (query.empty() ? "" : "&") + address_options;
        if (!query.empty()) address_ += "?" + query;
        command.push_back("--quiet");
        command.insert(command.end(), options.begin(), options.end());
        process_ = std::make_unique<Process>(command);
    }

    const std::string& address() const { return address_; }
    Process& process() { return *process_; }

private:
    std::string address_;
    std::unique_ptr<Process> process_;
};

// Where the simulated path is at `seconds` of CLOCK_MONOTONIC: fractions of the screen, origin top
// left (a circle of radius 0.3 about the centre, one turn in 4 s, the trackers' default).
inline void PathPoint(double seconds, double& x, double& y) {
    const double angle = 2.0 * std::numbers::pi * seconds / 4.0;
    x = 0.5 + 0.3 * std::cos(angle);
    y = 0.5 + 0.3 * std::sin(angle);
}

// The movie pixel that the mouse's mapping gives for a screen fraction, the screen and the movie
// being `screen` and `movie` wide (or high) and the movie filling the screen.
inline int MoviePixel(double fraction, int screen, int movie) {
    return static_cast<int>(std::floor(fraction * screen)) * movie / screen;
}

}  // namespace lumora::test
