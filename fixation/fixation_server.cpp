/*
 * Thin POSIX socket calls behind the fixation server. StartServer binds and listens on a TCP port.
 * AcceptClient waits for one client in short polled slices so that a stop request is noticed, and
 * the receive functions read that client's bytes blocking, non-blocking or as one big-endian
 * integer. Each receive loop retries on EINTR, so a signal never comes back as a failure. Sockets
 * are plain descriptors that the caller owns and hands back to CloseSocket.
 */
#include "fixation/fixation_server.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/failure.h"

namespace lumora {

void StartSockets() {}

void StopSockets() {}

std::uint16_t LookUpServicePort(const std::string& service, const std::string& protocol) {
    if (const servent* entry = ::getservbyname(service.c_str(), protocol.c_str())) {
        // s_port holds the port in network order inside an int; its low 16 bits are turned back
        // into host order.
        return ntohs(static_cast<std::uint16_t>(entry->s_port));
    }
    // Leading digits as atoi reads them; strtol saturates where atoi would be undefined.
    const long number = std::strtol(service.c_str(), nullptr, 10);
    // Going through unsigned long wraps the number modulo 65536. "8080" gives 8080 and "70000"
    // gives 4464, while text with no leading digits gives 0, which Bind refuses.
    return static_cast<std::uint16_t>(static_cast<unsigned long>(number));
}

Socket Bind(const std::string& service, const std::string& protocol, int backlog) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    const std::uint16_t port = LookUpServicePort(service, protocol);
    if (port == 0) throw Failure("Bind(): the service specified is not recognized or unsupported");
    address.sin_port = htons(port);

    const protoent* protocol_entry = ::getprotobyname(protocol.c_str());
    if (protocol_entry == nullptr) {
        throw Failure("Bind(): the protocol specified is not recognized or unsupported");
    }
    // The number from the protocols database is passed on as is, while the socket type is always a
    // stream.
    const Socket socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol_entry->p_proto);
    if (socket < 0) throw Failure("Bind(): can't create a socket");
    // A run that ended with its client connected leaves the port in TIME_WAIT for a minute; the
    // next run binds at once all the same. SO_REUSEPORT is not set: two live servers on one port
    // would share its clients.
    const int reuse = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(socket);
        throw Failure("Bind(): can't bind to the specified port");
    }
    if (::listen(socket, backlog) != 0) {
        ::close(socket);
        throw Failure("Bind(): can't listen to the specified port");
    }
    return socket;
}

Socket StartServer(const std::string& service) { return Bind(service, "tcp", 16); }

bool WaitReadable(Socket socket, int limit_ms) {
    pollfd entry{socket, POLLIN, 0};
    // An interrupting signal counts as a slice that ran out: the caller looks at its flags at once.
    return ::poll(&entry, 1, limit_ms) > 0;
}

Socket AcceptClient(Socket listening, std::array<std::uint8_t, 4>& address, bool (*keep_waiting)()) {
    sockaddr_in client{};
    Socket socket = kNoSocket;
    for (;;) {
        // keep_waiting is asked before every slice, the first included, so a stop already
        // requested returns kNoSocket without accepting anything.
        if (!keep_waiting()) return kNoSocket;
        // A slice with no pending connection, or one cut short by a signal, loops back to ask
        // keep_waiting again.
        if (!WaitReadable(listening, kWaitSliceMs)) continue;
        socklen_t length = sizeof client;
        socket = ::accept4(listening, reinterpret_cast<sockaddr*>(&client), &length, SOCK_CLOEXEC);
        if (socket >= 0) break;
        // EINTR and ECONNABORTED (a client that gave up before it was accepted) go back to
        // waiting; any other error throws.
        if (errno != EINTR && errno != ECONNABORTED) {
            throw Failure("Can't accept() from specified port");
        }
    }
    // s_addr is already in network order, so copying its bytes puts the first dotted number in
    // address[0].
    std::memcpy(address.data(), &client.sin_addr.s_addr, 4);
    return socket;
}

bool ReceiveBytes(Socket socket, void* buffer, std::size_t count, int& received) {
    for (;;) {
        const ssize_t got = ::recv(socket, buffer, count, 0);
        if (got >= 0) {
            received = static_cast<int>(got);
            return true;
        }
        if (errno != EINTR) return false;
    }
}

WaitingBytes ReceiveWaitingBytes(Socket socket, void* buffer, std::size_t count, int& received) {
    received = 0;
    for (;;) {
        // MSG_DONTWAIT makes only this call non-blocking; the socket stays blocking for
        // ReceiveBytes.
        const ssize_t got = ::recv(socket, buffer, count, MSG_DONTWAIT);
        if (got > 0) {
            received = static_cast<int>(got);
            return WaitingBytes::Some;
        }
        // A zero-byte receive on a stream socket means the peer closed in order.
        if (got == 0) return WaitingBytes::Closed;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return WaitingBytes::None;
        if (errno != EINTR) return WaitingBytes::Failed;
    }
}

bool ReceiveInt(Socket socket, int& received, std::int32_t& value) {
    std::uint32_t network = 0;
    // One receive may deliver fewer than 4 bytes. Since network starts at 0, value is then decoded
    // from a partly filled word, and only received shows whether it is whole.
    if (!ReceiveBytes(socket, &network, sizeof network, received)) return false;
    value = static_cast<std::int32_t>(ntohl(network));
    return true;
}

void CloseSocket(Socket socket) {
    // Negative descriptors, kNoSocket among them, are ignored.
    if (socket >= 0) ::close(socket);
}

}  // namespace lumora
