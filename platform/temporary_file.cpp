#include "platform/temporary_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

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
    // SIGINT and SIGTERM wait while the file is made and registered: one arriving in between would
    // otherwise end the process without removing the file.
    sigset_t stops;
    sigset_t previous;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stops, &previous);
    // The pid keeps two writers of the same name apart; O_EXCL makes sure that no existing file is
    // ever taken over.
    int error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = final_name + ".part-" + std::to_string(::getpid()) + "-" +
                                std::to_string(attempt);
        const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            ::close(descriptor);
            temporary_name_ = std::move(candidate);
            slot_ = Register(temporary_name_);
            ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            return true;
        }
        error = errno;
        if (error != EEXIST) break;
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    error_ = "Could not create a file beside " + final_name + ": " + std::strerror(error);
    return false;
}

bool TemporaryFile::FlushToDisk() {
    const int descriptor = ::open(temporary_name_.c_str(), O_RDONLY | O_CLOEXEC);
    const bool flushed = descriptor >= 0 && ::fsync(descriptor) == 0;
    if (!flushed) error_ = "Could not write " + final_name_ + ": " + std::strerror(errno);
    if (descriptor >= 0) ::close(descriptor);
    return flushed;
}

bool TemporaryFile::Commit() {
    if (temporary_name_.empty()) {
        error_ = "Nothing to rename to " + final_name_;
        return false;
    }
    if (std::rename(temporary_name_.c_str(), final_name_.c_str()) != 0) {
        error_ = "Could not rename " + temporary_name_ + " to " + final_name_ + ": " + std::strerror(errno);
        Discard();
        return false;
    }
    Unregister(slot_);
    temporary_name_.clear();
    return true;
}

void TemporaryFile::Discard() {
    if (!temporary_name_.empty()) {
        std::remove(temporary_name_.c_str());
        Unregister(slot_);
        temporary_name_.clear();
    }
}

}  // namespace lumora
