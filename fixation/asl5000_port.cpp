/*
 * Speaks the eye tracker's one-byte request and eight-byte reply over a serial port. Open sets up
 * the link with both time limits at 1000 ms and sends one probe. Query repeats that exchange and
 * hands the bytes to DecodeAsl5000Reply, which checks the length and the status byte and takes
 * three big-endian 16-bit fields.
 */
#include "fixation/asl5000_port.h"

#include <array>

#include "base/failure.h"

namespace lumora {
namespace {

constexpr unsigned char kRequest = 0xFF;
constexpr int kTimeLimitMs = 1000;
constexpr std::size_t kReplySize = 8;

// High byte first: the bytes 0x01 0x2C give 1 * 256 + 44 = 300.
std::uint16_t BigEndian16(const unsigned char* reply, int offset) {
    return static_cast<std::uint16_t>(reply[offset] * 256 + reply[offset + 1]);
}

}  // namespace

Asl5000Reading DecodeAsl5000Reply(const unsigned char* reply, std::size_t received) {
    if (received < kReplySize) throw Failure("COM port read timed out");
    if (reply[0] != 0) throw Failure("ASL500 internal error");
    Asl5000Reading reading;
    reading.pupil = BigEndian16(reply, 1);
    // Byte 3 is skipped, so the three fields start at bytes 1, 4 and 6.
    reading.horizontal = BigEndian16(reply, 4);
    reading.vertical = BigEndian16(reply, 6);
    return reading;
}

bool Asl5000Port::Open(const std::string& port_name) {
    if (!port_.Open(port_name)) return false;
    if (!port_.Configure57600Raw()) return false;
    if (!port_.Flush()) return false;
    port_.SetTimeLimits(kTimeLimitMs, kTimeLimitMs);
    std::size_t moved = 0;
    if (!port_.Write(&kRequest, 1, moved) || moved != 1) return false;
    std::array<unsigned char, kReplySize> reply{};
    // The probe needs all eight bytes, whereas Query passes a short count on to the decoder, which
    // reports it as a timeout.
    if (!port_.Read(reply.data(), reply.size(), moved) || moved != reply.size()) return false;
    return reply[0] == 0;
}

Asl5000Reading Asl5000Port::Query() {
    if (!port_.IsOpen()) throw Failure("The ASL5000 has not been initialized");
    std::size_t moved = 0;
    if (!port_.Write(&kRequest, 1, moved)) throw Failure("Could not write to COM port");
    if (moved == 0) throw Failure("COM port write timed out");
    std::array<unsigned char, kReplySize> reply{};
    if (!port_.Read(reply.data(), reply.size(), moved)) throw Failure("Could not read from COM port");
    return DecodeAsl5000Reply(reply.data(), moved);
}

}  // namespace lumora
