/*
 * Writes a result under a name beside its final name and moves it into place only on Commit.
 * Create reserves an empty file named after the final name plus ".part-", the pid and an attempt
 * number. Commit renames that file over the final name. Discard, which the destructor and a failed
 * Commit also run, removes it. An empty temporary name means nothing is held, so Commit and
 * Discard check it first.
 */
#include "files/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lumora {

TemporaryFile::~TemporaryFile() { Discard(); }

bool TemporaryFile::Create(const std::string& final_name) {
    Discard();
    final_name_ = final_name;
    // The pid keeps two writers of the same name apart; O_EXCL makes sure that no existing file is
    // ever taken over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = final_name + ".part-" + std::to_string(::getpid()) + "-" +
                                std::to_string(attempt);
        const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            ::close(descriptor);
            temporary_name_ = std::move(candidate);
            return true;
        }
        // Only a name collision moves on to the next number; any other error stops at once. After
        // 100 collisions errno still holds EEXIST for the message.
        if (errno != EEXIST) break;
    }
    error_ = "Could not create a file beside " + final_name + ": " + std::strerror(errno);
    return false;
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
    temporary_name_.clear();
    return true;
}

void TemporaryFile::Discard() {
    if (!temporary_name_.empty()) {
        std::remove(temporary_name_.c_str());
        temporary_name_.clear();
    }
}

}  // namespace lumora
