#pragma once

#include <cstdint>
#include <string>

namespace lumora {

// The eye trackers that `lumora --gaze SOURCE` reaches without a bridge of the lab's own.
enum class TrackerProtocol {
    PupilCore,  // pupil://HOST[:PORT]/SURFACE
    OpenGaze,   // opengaze://HOST[:PORT]
    Lsl,        // lsl://type=TYPE or lsl://name=NAME
};

// A gaze source as --gaze names it, checked and completed with its defaults.
struct GazeSourceAddress {
    TrackerProtocol protocol = TrackerProtocol::PupilCore;
    std::string text;  // as given, for messages
    std::string host;
    std::uint16_t port = 0;
    std::string surface;  // Pupil Core: the surface whose gaze is taken
    // LSL: the stream is the first one whose `stream_property` ("type" or "name") is `stream_value`.
    std::string stream_property = "type";
    std::string stream_value = "Gaze";
    // LSL: the channels that hold x and y, and whether they are screen pixels or fractions.
    int channel_x = 0;
    int channel_y = 1;
    bool fraction_units = false;
    std::string library = "liblsl.so";  // LSL: the library, loaded by exactly this name
    double minimum_confidence = 0.6;   // Pupil Core: samples below it keep the last gaze
    double timeout_seconds = 10.0;     // how long a silent or lost tracker may stay away
};

inline constexpr std::uint16_t kPupilDefaultPort = 50020;
inline constexpr std::uint16_t kOpenGazeDefaultPort = 4242;

// Reads SOURCE; throws lumora::Failure with what is wrong and the form expected:
//   pupil://HOST[:PORT]/SURFACE[?confidence=C&timeout=S]
//   opengaze://HOST[:PORT][?timeout=S]
//   lsl://type=TYPE|name=NAME[?channels=X,Y&units=pixels|fraction&library=PATH&timeout=S]
// Surface and stream names may hold %XX escapes.
GazeSourceAddress ParseGazeSource(const std::string& text);

// The forms above, one per line, for help texts and messages.
const char* GazeSourceForms();

}  // namespace lumora
