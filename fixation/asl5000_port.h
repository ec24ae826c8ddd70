#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/serial_port.h"

namespace lumora {

// One reply of the ASL5000 eye tracker.
struct Asl5000Reading {
    std::uint16_t pupil = 0;       // 0 when no pupil is seen
    std::uint16_t horizontal = 0;  // 260 units span the screen's width
    std::uint16_t vertical = 0;    // 240 units span the screen's height
};

// The tracker's answer to one request, of which `received` bytes (8 when whole) arrived before the
// time limit. Throws "COM port read timed out" for a short answer and "ASL500 internal error" for a
// status byte other than 0.
Asl5000Reading DecodeAsl5000Reply(const unsigned char* reply, std::size_t received);

// The tracker's serial link: one request byte 0xFF, answered by eight bytes (status, pupil high
// and low, unused, horizontal high and low, vertical high and low).
class Asl5000Port {
public:
    Asl5000Port() = default;
    ~Asl5000Port() = default;
    Asl5000Port(const Asl5000Port&) = delete;
    Asl5000Port& operator=(const Asl5000Port&) = delete;

    // Opens and sets up the port, then probes it: true only when a tracker answers with status 0.
    // The port stays open after a later step fails, until Close or destruction.
    bool Open(const std::string& port_name);
    // One exchange; throws the link's messages.
    Asl5000Reading Query();
    void Close() { port_.Close(); }
    bool IsOpen() const { return port_.IsOpen(); }

private:
    SerialPort port_;
};

}  // namespace lumora
