#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumora {

// The TCP fixation server. A client sends, per frame, x and y as 32-bit signed big-endian
// integers, back to back; the server never sends anything. Sockets are plain descriptors, and
// every socket made here is closed on exec.
using Socket = int;
inline constexpr Socket kNoSocket = -1;

// Nothing to start or stop on POSIX; both succeed.
void StartSockets();
void StopSockets();

// The port (host byte order) that `Bind` would use for `service`: the services database's entry
// under `protocol`, else the text's leading decimal digits taken modulo 65536; 0 when neither
// gives a port.
std::uint16_t LookUpServicePort(const std::string& service, const std::string& protocol);

// A socket bound to any local IPv4 interface on the service's port and listening with `backlog`.
// Throws one of the "Bind(): ..." texts.
Socket Bind(const std::string& service, const std::string& protocol, int backlog);

// Bind with "tcp" and a backlog of 16.
Socket StartServer(const std::string& service);

// Waits until a client connects; its IPv4 address comes back in network order (the first byte
// is the first number of the dotted form). `keep_waiting` is asked between slices of the wait of
// at most kWaitSliceMs; kNoSocket comes back once it says no. Throws "Can't accept() from
// specified port".
Socket AcceptClient(Socket listening, std::array<std::uint8_t, 4>& address, bool (*keep_waiting)());

// The longest a wait on a socket goes without asking whether to go on.
inline constexpr int kWaitSliceMs = 25;

// Waits at most `limit_ms` for the socket to have something to read (bytes, the peer's close or an
// error, which the next receive reports): true then, false when the time ran out or a signal came.
bool WaitReadable(Socket socket, int limit_ms);

// One receive of at most `count` bytes: false when it fails, else `received` is what arrived
// (0 when the peer has closed).
bool ReceiveBytes(Socket socket, void* buffer, std::size_t count, int& received);

// What one receive that does not wait found.
enum class WaitingBytes {
    Some,    // `received` bytes, at least one
    None,    // nothing has arrived
    Closed,  // the peer has closed the connection
    Failed,  // the receive failed
};

// One receive of at most `count` (> 0) bytes that takes only what has already arrived.
WaitingBytes ReceiveWaitingBytes(Socket socket, void* buffer, std::size_t count, int& received);

// ReceiveBytes of 4 bytes, decoded from network byte order. The caller judges `received`.
bool ReceiveInt(Socket socket, int& received, std::int32_t& value);

void CloseSocket(Socket socket);

}  // namespace lumora
