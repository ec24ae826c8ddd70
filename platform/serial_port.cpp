#include "platform/serial_port.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/monotonic_clock.h"

namespace lumora {
namespace {

// Milliseconds left until `deadline` (microseconds of the monotonic clock), rounded up, never negative.
int RemainingMs(std::int64_t deadline) {
    const std::int64_t left = deadline - MonotonicMicroseconds();
    return left > 0 ? static_cast<int>((left + 999) / 1000) : 0;
}

// Waits for `events` on the descriptor until the deadline: 1 ready (or hung up, which the next
// transfer reports), 0 timed out, -1 error.
int WaitFor(int descriptor, short events, std::int64_t deadline) {
    for (;;) {
        pollfd entry{descriptor, events, 0};
        const int ready = ::poll(&entry, 1, RemainingMs(deadline));
        if (ready >= 0) return ready;
        if (errno != EINTR) return -1;
    }
}

}  // namespace

std::string SerialDevicePath(const std::string& port_name) {
    const bool com_prefix = port_name.size() > 3 &&
                            std::toupper(static_cast<unsigned char>(port_name[0])) == 'C' &&
                            std::toupper(static_cast<unsigned char>(port_name[1])) == 'O' &&
                            std::toupper(static_cast<unsigned char>(port_name[2])) == 'M';
    if (!com_prefix || port_name.size() > 3 + 9) return port_name;
    long number = 0;
    for (std::size_t i = 3; i < port_name.size(); ++i) {
        const char c = port_name[i];
        if (c < '0' || c > '9') return port_name;
        number = number * 10 + (c - '0');
    }
    if (number < 1) return port_name;
    return "/dev/ttyS" + std::to_string(number - 1);
}

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Open(const std::string& port_name) {
    Close();
    // Non-blocking, so that neither opening (no carrier) nor the time-limited transfers can hang.
    const int descriptor =
        ::open(SerialDevicePath(port_name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) return false;
    // Exclusive use: other programs get EBUSY (TIOCEXCL), and a second cooperating opener that
    // checks the lock is refused even when it runs as root.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || ::ioctl(descriptor, TIOCEXCL) != 0) {
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    return true;
}

void SerialPort::Close() {
    if (descriptor_ >= 0) {
        ::ioctl(descriptor_, TIOCNXCL);
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

bool SerialPort::Configure57600Raw() {
    if (descriptor_ < 0) return false;
    termios settings{};
    if (::tcgetattr(descriptor_, &settings) != 0) return false;
    ::cfmakeraw(&settings);
    settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::cfsetispeed(&settings, B57600) != 0 || ::cfsetospeed(&settings, B57600) != 0) return false;
    if (::tcsetattr(descriptor_, TCSANOW, &settings) != 0) return false;
    // DTR and RTS stay low: the tracker is driven without any modem-line handshake. Devices
    // without modem lines (pseudo-terminals, some adapters) refuse this, which is harmless.
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(descriptor_, TIOCMBIC, &lines);
    return true;
}

bool SerialPort::Flush() { return descriptor_ >= 0 && ::tcflush(descriptor_, TCIOFLUSH) == 0; }

void SerialPort::SetTimeLimits(int read_total_ms, int write_total_ms) {
    read_total_ms_ = read_total_ms;
    write_total_ms_ = write_total_ms;
}

bool SerialPort::Write(const void* data, std::size_t count, std::size_t& moved) {
    moved = 0;
    if (descriptor_ < 0) return false;
    const std::int64_t deadline = MonotonicMicroseconds() + std::int64_t{write_total_ms_} * 1000;
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (moved < count) {
        const ssize_t written = ::write(descriptor_, bytes + moved, count - moved);
        if (written > 0) {
            moved += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (MonotonicMicroseconds() >= deadline) return true;
        if (WaitFor(descriptor_, POLLOUT, deadline) < 0) return false;
    }
    return true;
}

bool SerialPort::Read(void* data, std::size_t count, std::size_t& moved) {
    moved = 0;
    if (descriptor_ < 0) return false;
    const std::int64_t deadline = MonotonicMicroseconds() + std::int64_t{read_total_ms_} * 1000;
    auto* bytes = static_cast<unsigned char*>(data);
    while (moved < count) {
        const ssize_t got = ::read(descriptor_, bytes + moved, count - moved);
        if (got > 0) {
            moved += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // Nothing there yet (a read of 0 with VMIN 0 means the same).
        if (MonotonicMicroseconds() >= deadline) return true;
        if (WaitFor(descriptor_, POLLIN, deadline) < 0) return false;
    }
    return true;
}

}  // namespace lumora
