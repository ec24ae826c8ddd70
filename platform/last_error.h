#pragma once

// The last-error text of a C-style module, kept per thread as the operating system keeps its own
// last error: bands of one frame run the same module on several threads at once, and each thread
// must read the failure it met itself, not one another thread wrote over it. A module keeps one
// `thread_local LastError` and its Get...Error returns that holder's text.
//
// Header-only and free of our other headers, so that the C-style modules, which depend on nothing
// of ours, can keep their texts with it.

#include <mutex>

namespace lumora {

class LastError {
public:
    // "No error" until the first failure; success never resets it.
    const char* text() const { return text_; }
    // When the failure reports another module's failure (the filter's "Invalid parameters" under
    // "Could not expand the image"), that module's text: a message shows it on the line before
    // this module's own text, which stays as it is. Empty for a failure of the module's own.
    const char* reason() const { return reason_; }
    // Keeps `text` (a string with static storage: the modules' fixed messages) and returns 0, the
    // failure result of a module's operation, so that an operation can `return error.Fail(...)`.
    int Fail(const char* text) { return Fail(text, kNoReason); }
    // A failure that another module's failure caused; `reason` is that module's text, which has
    // static storage too.
    int Fail(const char* text, const char* reason) {
        text_ = text;
        reason_ = reason;
        return 0;
    }
    // Back to "No error", for a layer that starts afresh.
    void Clear() {
        text_ = kNoError;
        reason_ = kNoReason;
    }

private:
    static constexpr const char* kNoError = "No error";
    static constexpr const char* kNoReason = "";
    const char* text_ = kNoError;
    const char* reason_ = kNoReason;
};

// Hands the failures of work cut into numbered chunks, which run on several threads at once, back
// to the thread that waits for them, as one thread taking the chunks in order would have met
// them: the text of the lowest-numbered chunk that failed. Allocates nothing; only a failure
// takes the lock.
class ChunkFailures {
public:
    // From any thread: chunk `chunk` failed with `error`, its thread's last error (text and
    // reason).
    void Record(int chunk, const LastError& error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (text_ == nullptr || chunk < chunk_) {
            chunk_ = chunk;
            text_ = error.text();
            reason_ = error.reason();
        }
    }

    // On the waiting thread once every chunk is done: 1 when none failed; otherwise the first
    // failure's text and reason become `error` (the waiting thread's own) and the result is 0. The
    // failures are forgotten, ready for the next run of chunks.
    int HandBack(LastError& error) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const char* text = text_;
        text_ = nullptr;
        return text == nullptr ? 1 : error.Fail(text, reason_);
    }

private:
    std::mutex mutex_;
    int chunk_ = 0;
    const char* text_ = nullptr;
    const char* reason_ = nullptr;
};

}  // namespace lumora
