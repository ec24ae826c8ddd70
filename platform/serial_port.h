#pragma once

#include <cstddef>
#include <string>

namespace lumora {

// The device behind a port name: "COMn" (any case, n from 1) is /dev/ttyS(n-1), the way the port
// is numbered on the PC the tracker was wired to; any other name is already a device path.
std::string SerialDevicePath(const std::string& port_name);

// A serial line, opened exclusively and driven without any flow control. Every call reports by
// its result; the caller chooses the messages.
class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens an existing device for reading and writing, refused when another program holds it.
    bool Open(const std::string& port_name);
    void Close();
    bool IsOpen() const { return descriptor_ >= 0; }

    // Raw 57600 baud, 8 data bits, no parity, one stop bit; no hardware or software flow control,
    // no modem-line handshake, no character translation.
    bool Configure57600Raw();
    // Discards whatever is pending in both directions.
    bool Flush();
    // The longest a whole Write or a whole Read may take, in milliseconds.
    void SetTimeLimits(int read_total_ms, int write_total_ms);

    // Moves up to `count` bytes within the time limit; `moved` says how many went. False only when
    // the device reports an error.
    bool Write(const void* data, std::size_t count, std::size_t& moved);
    bool Read(void* data, std::size_t count, std::size_t& moved);

private:
    int descriptor_ = -1;
    int read_total_ms_ = 1000;
    int write_total_ms_ = 1000;
};

}  // namespace lumora
