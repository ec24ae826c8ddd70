#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/stop_signals.h"

namespace lumora {
namespace {

// How often a FIFO without a reader is tried again: short against a person's patience, long
// against the processor.
constexpr long kFifoRetryNanoseconds = 10'000'000;

// More links in a row than this are a loop, as the kernel counts them.
constexpr int kMostLinks = 40;

std::string FolderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

}  // namespace

std::string ResolveOutputName(const std::string& name) {
    std::string resolved = name;
    for (int links = 0; links < kMostLinks; ++links) {
        struct stat status {};
        if (::lstat(resolved.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return resolved;
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 4095) + 1, '\0');
        const ssize_t length = ::readlink(resolved.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) return resolved;
        target.resize(static_cast<std::size_t>(length));
        // A relative target is relative to the link's own folder.
        resolved = target.starts_with('/') ? target : FolderOf(resolved) + target;
    }
    // A loop: left to the open, which reports it.
    return resolved;
}

bool IsWrittenInPlace(const char* name) {
    struct stat status {};
    return ::stat(name, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

int OpenOutputInPlace(const char* name) {
    // O_NONBLOCK only for the open: a FIFO without a reader would otherwise hold the process in
    // `open`, deaf to the stop signals, since they restart it.
    constexpr int kFlags = O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int descriptor = ::open(name, kFlags, 0666);
    while (descriptor < 0 && errno == ENXIO) {
        struct stat status {};
        if (::stat(name, &status) != 0 || !S_ISFIFO(status.st_mode)) {
            errno = ENXIO;
            return -1;
        }
        if (StopRequested()) {
            errno = EINTR;
            return -1;
        }
        const timespec pause{0, kFifoRetryNanoseconds};
        ::nanosleep(&pause, nullptr);
        descriptor = ::open(name, kFlags, 0666);
    }
    if (descriptor < 0) return -1;
    const int flags = ::fcntl(descriptor, F_GETFL);
    if (flags < 0 || ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(descriptor);
        errno = error;
        return -1;
    }
    return descriptor;
}

std::string OutputOpenFailure(const std::string& name, int error) {
    if (error == EINTR) return "Stopped while waiting for a reader of the FIFO " + name;
    return name + ": " + std::strerror(error);
}

}  // namespace lumora
