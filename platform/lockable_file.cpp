#include "platform/lockable_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/regular_file.h"

namespace lumora {
namespace {

// The whole-file range the writer locks too (offset 0, length 0xFFFFFFFF).
bool SetLock(int descriptor, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = static_cast<off_t>(0xFFFFFFFFu);
    return ::fcntl(descriptor, F_SETLK, &lock) == 0;
}

}  // namespace

LockableFile::~LockableFile() { Close(); }

bool LockableFile::Open(const std::string& path) {
    Close();
    // A folder, FIFO or device is no file that another program rewrites: a FIFO would block and
    // /dev/zero would be one endless line.
    const int descriptor = OpenRegularFileForReading(path.c_str());
    if (descriptor < 0) return false;
    descriptor_ = descriptor;
    return true;
}

void LockableFile::Close() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

bool LockableFile::TryLock() { return descriptor_ >= 0 && SetLock(descriptor_, F_RDLCK); }

bool LockableFile::Unlock() { return descriptor_ >= 0 && SetLock(descriptor_, F_UNLCK); }

LockableFile::ReadResult LockableFile::ReadByte(char& byte) {
    if (descriptor_ < 0) return ReadResult::Error;
    for (;;) {
        const ssize_t count = ::read(descriptor_, &byte, 1);
        if (count == 1) return ReadResult::Byte;
        if (count == 0) return ReadResult::End;
        if (errno != EINTR) return ReadResult::Error;
    }
}

bool LockableFile::Rewind() { return descriptor_ >= 0 && ::lseek(descriptor_, 0, SEEK_SET) == 0; }

}  // namespace lumora
