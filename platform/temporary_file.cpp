#include "platform/temporary_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/output_file.h"

namespace lumora {
namespace {

// The temporary files that exist, kept where a signal handler can read them without allocating.
constexpr int kSlots = 16;
constexpr std::size_t kNameBytes = 4096;
struct Slot {
    char name[kNameBytes];
    volatile sig_atomic_t used;
};
Slot slots[kSlots];

// The message of a stop signal, likewise.
char stop_message[1024];
volatile sig_atomic_t stop_message_bytes = 0;

int Register(const std::string& name) {
    if (name.size() >= kNameBytes) return -1;
    for (int i = 0; i < kSlots; ++i) {
        if (slots[i].used != 0) continue;
        std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
        slots[i].used = 1;
        return i;
    }
    return -1;
}

void Unregister(int& slot) {
    if (slot >= 0) slots[slot].used = 0;
    slot = -1;
}

// SIGINT and SIGTERM wait while a named file is made and registered, or linked and renamed: one
// arriving in between would otherwise end the process without removing the file.
class StopSignalsHeld {
public:
    StopSignalsHeld() {
        sigset_t stops;
        sigemptyset(&stops);
        sigaddset(&stops, SIGINT);
        sigaddset(&stops, SIGTERM);
        ::pthread_sigmask(SIG_BLOCK, &stops, &previous_);
    }
    ~StopSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
    StopSignalsHeld(const StopSignalsHeld&) = delete;
    StopSignalsHeld& operator=(const StopSignalsHeld&) = delete;

private:
    sigset_t previous_;
};

std::string FolderOf(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : name.substr(0, slash);
}

std::string PartName(const std::string& target, int attempt) {
    return target + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
}

// Removes the temporary files of `target` ("NAME.part-PID-N") whose process is gone: left by a
// process that was killed, or by one that lost power.
void RemoveStaleTemporaryFiles(const std::string& target) {
    const std::string folder = FolderOf(target);
    const std::size_t slash = target.rfind('/');
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + ".part-";
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) return;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (!name.starts_with(prefix)) continue;
        const char* digits = name.c_str() + prefix.size();
        char* end = nullptr;
        const long pid = std::strtol(digits, &end, 10);
        if (end == digits || *end != '-' || pid <= 0 || pid > INT32_MAX) continue;
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(directory), name.c_str(), 0);
    }
    ::closedir(directory);
}

void RemoveAndEnd(int signal_number) {
    RemoveTemporaryFiles();
    if (stop_message_bytes > 0) {
        // Nothing more can be done if the write fails: the signal ends the process either way.
        [[maybe_unused]] const ssize_t written =
            ::write(STDERR_FILENO, stop_message, static_cast<std::size_t>(stop_message_bytes));
    }
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

}  // namespace

void RemoveTemporaryFiles() {
    for (Slot& slot : slots) {
        if (slot.used != 0) ::unlink(slot.name);
    }
}

void RemoveTemporaryFilesOnStopSignals() {
    struct sigaction action {};
    action.sa_handler = RemoveAndEnd;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

void SetStopSignalMessage(const std::string& message) {
    stop_message_bytes = 0;
    const std::size_t bytes = std::min(message.size(), sizeof stop_message - 1);
    std::memcpy(stop_message, message.data(), bytes);
    stop_message_bytes = static_cast<sig_atomic_t>(bytes);
}

TemporaryFile::~TemporaryFile() { Discard(); }

bool TemporaryFile::Create(const std::string& final_name) {
    Discard();
    final_name_ = final_name;
    target_name_ = ResolveOutputName(final_name);
    if (IsWrittenInPlace(target_name_.c_str())) {
        // Not while the stop signals are held: they are what ends the wait for a FIFO's reader.
        descriptor_ = OpenOutputInPlace(target_name_.c_str());
        if (descriptor_ < 0) {
            error_ = OutputOpenFailure(final_name, errno);
            return false;
        }
        kind_ = Kind::InPlace;
        temporary_name_ = target_name_;
        return true;
    }
    struct stat status {};
    if (::stat(target_name_.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        error_ = "Could not write " + final_name + ": " + std::strerror(EISDIR);
        return false;
    }
    RemoveStaleTemporaryFiles(target_name_);
    return CreateUnnamed() || CreateNamed();
}

bool TemporaryFile::CreateUnnamed() {
#ifdef O_TMPFILE
    const int descriptor = ::open(FolderOf(target_name_).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (descriptor < 0) return false;
    // The file is reopened and linked through /proc: without it, it would never get its name.
    std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    if (::access(path.c_str(), W_OK) != 0) {
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    kind_ = Kind::Unnamed;
    temporary_name_ = std::move(path);
    return true;
#else
    return false;
#endif
}

bool TemporaryFile::CreateNamed() {
    const StopSignalsHeld held;
    // The pid keeps two writers of the same name apart, and tells a later writer whether the file
    // is stale; O_EXCL makes sure that no existing file is ever taken over.
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = PartName(target_name_, attempt);
        const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            ::close(descriptor);
            temporary_name_ = std::move(candidate);
            slot_ = Register(temporary_name_);
            kind_ = Kind::Named;
            return true;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    error_ = "Could not create a file beside " + final_name_ + ": " + std::strerror(error);
    return false;
}

std::FILE* TemporaryFile::OpenStream(const char* mode) {
    if (kind_ == Kind::Named) return std::fopen(temporary_name_.c_str(), mode);
    if (descriptor_ < 0) {
        errno = EBADF;
        return nullptr;
    }
    // A descriptor of its own, so that closing the stream leaves the file as it is until Commit.
    const int copy = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    std::FILE* stream = ::fdopen(copy, mode);
    if (stream == nullptr) {
        const int error = errno;
        ::close(copy);
        errno = error;
    }
    return stream;
}

bool TemporaryFile::FlushToDisk() {
    if (kind_ == Kind::InPlace) return true;  // a device or FIFO keeps nothing to flush
    if (kind_ == Kind::Unnamed) {
        if (::fsync(descriptor_) == 0) return true;
        error_ = "Could not write " + final_name_ + ": " + std::strerror(errno);
        return false;
    }
    const int descriptor = ::open(temporary_name_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool flushed = descriptor >= 0 && ::fsync(descriptor) == 0;
    if (!flushed) error_ = "Could not write " + final_name_ + ": " + std::strerror(errno);
    if (descriptor >= 0) ::close(descriptor);
    return flushed;
}

bool TemporaryFile::LinkUnnamed() {
    // A file without a name gets one by a link; linkat replaces nothing, so an existing file is
    // replaced by a link to a temporary name and a rename over it.
    if (::linkat(AT_FDCWD, temporary_name_.c_str(), AT_FDCWD, target_name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return true;
    }
    if (errno != EEXIST) {
        error_ = "Could not write " + final_name_ + ": " + std::strerror(errno);
        return false;
    }
    const StopSignalsHeld held;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = PartName(target_name_, attempt);
        if (::linkat(AT_FDCWD, temporary_name_.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST) continue;
            break;
        }
        slot_ = Register(candidate);
        const bool renamed = std::rename(candidate.c_str(), target_name_.c_str()) == 0;
        const int error = errno;
        if (!renamed) ::unlink(candidate.c_str());
        Unregister(slot_);
        if (renamed) return true;
        error_ = "Could not rename " + candidate + " to " + final_name_ + ": " + std::strerror(error);
        return false;
    }
    error_ = "Could not create a file beside " + final_name_ + ": " + std::strerror(errno);
    return false;
}

bool TemporaryFile::Commit() {
    switch (kind_) {
        case Kind::None:
            error_ = "Nothing to rename to " + final_name_;
            return false;
        case Kind::InPlace: {
            const bool closed = ::close(descriptor_) == 0;
            const int error = errno;
            descriptor_ = -1;
            kind_ = Kind::None;
            temporary_name_.clear();
            if (closed) return true;
            error_ = "Could not write " + final_name_ + ": " + std::strerror(error);
            return false;
        }
        case Kind::Unnamed: {
            const bool linked = LinkUnnamed();
            Discard();
            return linked;
        }
        case Kind::Named:
            break;
    }
    if (std::rename(temporary_name_.c_str(), target_name_.c_str()) != 0) {
        error_ = "Could not rename " + temporary_name_ + " to " + final_name_ + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    Unregister(slot_);
    temporary_name_.clear();
    kind_ = Kind::None;
    return true;
}

void TemporaryFile::Discard() {
    if (kind_ == Kind::Named) {
        std::remove(temporary_name_.c_str());
        Unregister(slot_);
    }
    // A file without a name goes with its last descriptor.
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    temporary_name_.clear();
    kind_ = Kind::None;
}

}  // namespace lumora
