/*
 * Opens a path for reading without blocking, checks with fstat that it is a regular file, then
 * clears O_NONBLOCK so that later reads block as usual; anything else is closed and reported as
 * EINVAL. The stream opener wraps that descriptor with fdopen and closes it when fdopen fails, and
 * RegularTextFile reads lines from that stream one byte at a time.
 */
#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora {

int OpenRegularFileForReading(const char* path) {
    if (path == nullptr) return -1;
    // O_NONBLOCK only for the open: a FIFO without a writer would otherwise wait here for ever.
    const int descriptor = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat status {};
    const int flags = ::fcntl(descriptor, F_GETFL);
    // Any failed check, or a failure to clear O_NONBLOCK, refuses the file the same way a
    // non-regular file is refused.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) || flags < 0 ||
        ::fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        // Set after close, so that a value close leaves in errno cannot hide the refusal.
        errno = EINVAL;
        return -1;
    }
    return descriptor;
}

std::FILE* OpenRegularFileStream(const char* path) {
    const int descriptor = OpenRegularFileForReading(path);
    if (descriptor < 0) return nullptr;
    std::FILE* stream = ::fdopen(descriptor, "rb");
    if (stream == nullptr) ::close(descriptor);
    return stream;
}

RegularTextFile::~RegularTextFile() {
    if (file_ != nullptr) std::fclose(file_);
}

bool RegularTextFile::ReadLine(std::string& line) {
    line.clear();
    if (file_ == nullptr) return false;
    bool any = false;
    for (int c = getc_unlocked(file_); c != EOF; c = getc_unlocked(file_)) {
        any = true;
        if (c == '\n') return true;
        line.push_back(static_cast<char>(c));
    }
    // A last line without a feed still counts: for "ab" at the end, this call yields "ab" and
    // true, and the next call yields "" and false.
    return any;
}

}  // namespace lumora
