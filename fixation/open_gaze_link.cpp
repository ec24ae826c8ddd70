/*
 * Connects to an Open Gaze tracker over TCP and turns its line-based records into gaze samples.
 * Connect resolves the host, tries each address with a non-blocking connect bounded by kConnectMs,
 * then sends the enabling commands. Receive waits up to wait_ms, drains every byte already
 * waiting, builds lines in pending_ and hands each finished line to ReadGazeRecord, keeping only
 * the newest valid sample. Disconnect closes the socket and drops any partial line, so Connect can
 * be called again to reconnect.
 */
#include "fixation/open_gaze_link.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fixation/fixation_server.h"
#include "platform/monotonic_clock.h"

namespace lumora {
namespace {

constexpr int kConnectMs = 1000;

constexpr const char kEnable[] =
    "<SET ID=\"ENABLE_SEND_POG_BEST\" STATE=\"1\" />\r\n"
    "<SET ID=\"ENABLE_SEND_TIME\" STATE=\"1\" />\r\n"
    "<SET ID=\"ENABLE_SEND_DATA\" STATE=\"1\" />\r\n";

// The value after `key` (` NAME="`) up to the closing quote, read as a number; false when absent or
// no number.
bool Attribute(const char* line, std::size_t length, std::string_view key, double& value) {
    const std::string_view text(line, length);
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return false;
    const std::size_t start = at + key.size();
    const std::size_t end = text.find('"', start);
    // An empty value or one longer than 40 characters is refused, so the copy plus its terminator
    // always fits in `number`.
    if (end == std::string_view::npos || end == start || end - start > 40) return false;
    char number[48];
    std::memcpy(number, line + start, end - start);
    number[end - start] = '\0';
    char* stop = nullptr;
    value = std::strtod(number, &stop);
    // The whole value must parse: for BPOGX=".51" strtod stops at the terminator and 0.51 is kept,
    // while ".5x" fails and "nan" parses but is not finite.
    return *stop == '\0' && std::isfinite(value);
}

}  // namespace

bool ReadGazeRecord(const char* line, std::size_t length, bool& valid, TrackerSample& sample) {
    if (length < 4 || std::memcmp(line, "<REC", 4) != 0) return false;
    double flag = 0;
    double x = 0;
    double y = 0;
    // The flag must read exactly 1. A record with BPOGV="0" still returns true as a record, but
    // leaves `sample` untouched.
    valid = Attribute(line, length, " BPOGV=\"", flag) && flag == 1 && Attribute(line, length, " BPOGX=\"", x) &&
            Attribute(line, length, " BPOGY=\"", y);
    if (valid) {
        sample.x = x;
        sample.y = y;
        sample.fraction = true;
        sample.has_tracker_time = Attribute(line, length, " TIME=\"", sample.tracker_time);
    }
    return true;
}

std::string OpenGazeLink::Describe() const {
    return "the Open Gaze tracker at " + address_.host + ":" + std::to_string(address_.port);
}

std::string OpenGazeLink::Connect() {
    Disconnect();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(address_.host.c_str(), std::to_string(address_.port).c_str(), &hints, &found);
    if (lookup != 0) return "the host \"" + address_.host + "\" was not found: " + ::gai_strerror(lookup);
    std::string failure = "no address";
    // The loop stops at the first address that connects, since socket_ then becomes non-negative.
    // `failure` keeps the error text of the last address that failed.
    for (addrinfo* candidate = found; candidate != nullptr && socket_ < 0; candidate = candidate->ai_next) {
        const int socket = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                                    candidate->ai_protocol);
        if (socket < 0) continue;
        int status = ::connect(socket, candidate->ai_addr, candidate->ai_addrlen);
        // A non-blocking connect normally returns EINPROGRESS. Writability within kConnectMs means
        // it has finished, and SO_ERROR tells whether it succeeded. errno is set so the shared
        // branch below reports the real cause, or ETIMEDOUT when poll ran out.
        if (status != 0 && errno == EINPROGRESS) {
            pollfd item{socket, POLLOUT, 0};
            if (::poll(&item, 1, kConnectMs) == 1) {
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size);
                status = error == 0 ? 0 : -1;
                errno = error;
            } else {
                errno = ETIMEDOUT;
            }
        }
        if (status == 0) {
            socket_ = socket;
        } else {
            failure = std::strerror(errno);
            ::close(socket);
        }
    }
    ::freeaddrinfo(found);
    if (socket_ < 0) return "could not connect: " + failure;
    const int no_delay = 1;
    ::setsockopt(socket_, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
    // Three short lines fit any socket buffer: one send, completed by a short wait if need be.
    std::size_t sent = 0;
    // The socket stays non-blocking, so send may return EAGAIN. The loop then polls 10 ms at a
    // time until give_up, one second after the first try.
    const std::int64_t give_up = MonotonicMicroseconds() + kConnectMs * 1000;
    while (sent < sizeof kEnable - 1) {
        const ssize_t count = ::send(socket_, kEnable + sent, sizeof kEnable - 1 - sent, MSG_NOSIGNAL);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EAGAIN && MonotonicMicroseconds() < give_up) {
            pollfd item{socket_, POLLOUT, 0};
            ::poll(&item, 1, 10);
        } else {
            failure = count < 0 ? std::strerror(errno) : "nothing sent";
            Disconnect();
            return "could not send the commands that enable the gaze data: " + failure;
        }
    }
    return "";
}

TrackerReceipt OpenGazeLink::Receive(int wait_ms, TrackerSample& newest) {
    TrackerReceipt receipt;
    if (socket_ < 0) return receipt.Lost("not connected");
    // This is the only wait. The loop then takes whatever is already readable and returns at the
    // first None.
    WaitReadable(socket_, wait_ms);
    for (;;) {
        char bytes[8192];
        int count = 0;
        const WaitingBytes got = ReceiveWaitingBytes(socket_, bytes, sizeof bytes, count);
        if (got == WaitingBytes::Closed || got == WaitingBytes::Failed) {
            return receipt.Lost(got == WaitingBytes::Closed ? "closed by the tracker" : std::strerror(errno));
        }
        if (got == WaitingBytes::None) return receipt;
        const std::int64_t arrived = MonotonicMicroseconds();
        for (int i = 0; i < count; ++i) {
            const char c = bytes[i];
            if (c != '\n') {
                // Once pending_ is full, the rest of that line is dropped, and discarding_ makes
                // its newline skip parsing too, so a truncated line is never read as a record.
                if (pending_size_ == pending_.size()) discarding_ = true;  // no line is this long
                if (!discarding_) pending_[pending_size_++] = c;
                continue;
            }
            std::size_t length = pending_size_;
            // Lines end in "\r\n"; the carriage return is trimmed before parsing.
            if (length > 0 && pending_[length - 1] == '\r') --length;
            bool valid = false;
            TrackerSample sample;
            if (!discarding_ && ReadGazeRecord(pending_.data(), length, valid, sample)) {
                // messages counts every REC line, valid or not. newest is overwritten only by
                // valid ones, so after several lines it holds the last valid sample.
                ++receipt.messages;
                if (valid) {
                    sample.arrived_us = arrived;
                    newest = sample;
                    receipt.valid = true;
                }
            }
            pending_size_ = 0;
            discarding_ = false;
        }
    }
}

void OpenGazeLink::Disconnect() {
    CloseSocket(socket_);
    socket_ = -1;
    pending_size_ = 0;
    discarding_ = false;
}

}  // namespace lumora
