/*
 * Implements the TCP gaze outlet. The constructor resolves the host and connects, trying again
 * until a deadline while the failure looks temporary. Send writes eight-byte big-endian samples
 * without blocking through one pending buffer that Flush drains. A sample that went out only in
 * part stays in that buffer, and the next Send finishes it before writing anything new.
 */
#include "tools/latency/gaze_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/failure.h"
#include "platform/monotonic_clock.h"

namespace lumora {

namespace {

// Failures that a server not listening yet, or a network still coming up, gives: worth another try.
bool MayListenLater(int error) {
    // The errno values treated as temporary: a server not yet listening, a network not yet up, or
    // an interrupted call.
    return error == ECONNREFUSED || error == ETIMEDOUT || error == EHOSTUNREACH || error == ENETUNREACH ||
           error == ECONNRESET || error == EAGAIN || error == EINTR;
}

}  // namespace

GazeClient::GazeClient(const std::string& host, int port, int patience_ms, const std::function<void()>& waiting) {
    const std::string service = std::to_string(port);
    // The deadline is in microseconds; patience_ms is widened to 64 bits before the multiplication
    // so that large waits do not overflow.
    const int64_t give_up = MonotonicMicroseconds() + int64_t{patience_ms} * 1000;
    bool announced = false;
    for (;;) {
        addrinfo hints{};
        // IPv4 only: the lookup asks for AF_INET stream sockets.
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const int looked_up = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
        int error = 0;
        if (looked_up == 0) {
            // Tries each resolved address in turn until one connects; `error` keeps the errno of
            // the last attempt that failed.
            for (addrinfo* address = found; address != nullptr && socket_ < 0; address = address->ai_next) {
                const int candidate =
                    ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
                if (candidate < 0) {
                    error = errno;
                    continue;
                }
                if (::connect(candidate, address->ai_addr, address->ai_addrlen) == 0) {
                    socket_ = candidate;
                } else {
                    error = errno;
                    ::close(candidate);
                }
            }
            ::freeaddrinfo(found);
        }
        if (socket_ >= 0) break;
        // Lookup failures are described by gai_strerror, socket and connect failures by strerror
        // of the last error.
        const std::string reason = looked_up != 0 ? ::gai_strerror(looked_up) : std::strerror(error);
        // Of the lookup failures only EAI_AGAIN is retried, so a host name that does not resolve
        // throws at once.
        const bool worth_waiting = looked_up == 0 ? MayListenLater(error) : looked_up == EAI_AGAIN;
        if (!worth_waiting || MonotonicMicroseconds() >= give_up) {
            // The "tried for" note appears only when the failure was retryable and the deadline
            // has passed.
            const std::string tried = worth_waiting ? " (tried for " + std::to_string(patience_ms) + " ms)" : "";
            throw Failure("cannot connect to " + host + " port " + service + ": " + reason + tried);
        }
        // `waiting` is called at most once, just before the first 20 ms pause.
        if (!announced && waiting) waiting();
        announced = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Each sample has to leave at once, not wait for the previous one's acknowledgement.
    const int on = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

GazeClient::~GazeClient() {
    if (socket_ >= 0) ::close(socket_);
}

bool GazeClient::Flush() {
    // MSG_DONTWAIT keeps send from blocking, and MSG_NOSIGNAL turns a closed peer into an error
    // here instead of a SIGPIPE. EINTR is retried, and a full socket returns false with the rest
    // still pending.
    while (pending_start_ < pending_end_) {
        const ssize_t sent = ::send(socket_, pending_ + pending_start_, static_cast<std::size_t>(pending_end_ - pending_start_),
                                    MSG_DONTWAIT | MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return false;
            throw Failure(std::string("the connection to lumora failed: ") + std::strerror(errno));
        }
        // A partial send advances the start, so the next Flush resumes at the first byte not yet
        // sent.
        pending_start_ += static_cast<int>(sent);
    }
    return true;
}

bool GazeClient::Send(int32_t x, int32_t y) {
    // An unfinished earlier sample goes first; if it still cannot finish, the new sample is
    // dropped and the buffer is left untouched.
    if (!Flush()) return false;
    // x and y go out as four bytes each in network byte order, x first.
    const uint32_t fields[2] = {htonl(static_cast<uint32_t>(x)), htonl(static_cast<uint32_t>(y))};
    std::memcpy(pending_, fields, sizeof pending_);
    pending_start_ = 0;
    pending_end_ = sizeof pending_;
    if (Flush()) return true;
    // A sample that went out in part still has to be finished; one that didn't start is dropped.
    if (pending_start_ == 0) pending_end_ = 0;
    return false;
}

}  // namespace lumora
