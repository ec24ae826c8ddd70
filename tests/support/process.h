#pragma once

// Programs started from a test: no shell, the arguments as given, standard input from a text or
// /dev/null, environment changes and a working folder when asked for, standard output and error
// kept in memory files (nothing lands in the test's folder), and a time limit after which the
// program is killed, so a hung program fails its own test instead of stalling the suite.

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace lumora::test {

constexpr std::chrono::seconds kProcessTimeLimit{120};

// Variables to set, or with no value to remove; the rest of the test's environment is passed on.
using Environment = std::map<std::string, std::optional<std::string>>;

struct ProcessOptions {
    std::filesystem::path folder{};      // working folder; empty keeps the test's own
    std::optional<std::string> input{};  // standard input; none reads /dev/null
    Environment environment{};
};

struct Outcome {
    int status = -1;  // the exit status, or -1 when the program did not exit by itself
    bool timed_out = false;
    std::string out;
    std::string err;
};

namespace process_detail {

inline int MemoryFile(const char* name) {
    const int descriptor = ::memfd_create(name, MFD_CLOEXEC);
    if (descriptor < 0) throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
    return descriptor;
}

inline std::string ReadAll(int descriptor) {
    std::string text;
    char buffer[65536];
    off_t at = 0;
    ssize_t got;
    while ((got = ::pread(descriptor, buffer, sizeof buffer, at)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    return text;
}

}  // namespace process_detail

// A program running while this object lives; it is killed when the object goes.
class Process {
public:
    explicit Process(const std::vector<std::string>& arguments, const ProcessOptions& options = {}) {
        if (arguments.empty()) throw std::invalid_argument("Process: no program");
        out_ = process_detail::MemoryFile("stdout");
        err_ = process_detail::MemoryFile("stderr");
        int in = -1;
        if (options.input) {
            in = process_detail::MemoryFile("stdin");
            const std::string& text = *options.input;
            if (::pwrite(in, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
                throw std::runtime_error("Process: could not write standard input");
            }
        } else {
            in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }

        // Everything the child needs is made here: between fork and exec it only calls what is safe
        // in a process that may have other threads.
        std::vector<std::string> environment = EnvironmentWith(options.environment);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string folder = options.folder.string();

        pid_ = ::fork();
        if (pid_ == 0) {
            if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
            if (in < 0 || ::dup2(in, STDIN_FILENO) < 0 || ::dup2(out_, STDOUT_FILENO) < 0 ||
                ::dup2(err_, STDERR_FILENO) < 0) {
                ::_exit(126);
            }
            ::execvpe(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (in >= 0) ::close(in);
        if (pid_ < 0) throw std::runtime_error("Process: fork failed");
    }
    ~Process() {
        Stop();
        ::close(out_);
        ::close(err_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // True while the program runs.
    bool Running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        outcome_.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        pid_ = -1;
        return false;
    }

    // Waits for the end, killing the program once `limit` has passed.
    Outcome Finish(std::chrono::steady_clock::duration limit = kProcessTimeLimit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Running()) {
            if (std::chrono::steady_clock::now() > end) {
                outcome_.timed_out = true;
                Stop();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        outcome_.out = Output();
        outcome_.err = Errors();
        return outcome_;
    }

    // What the program has written so far.
    std::string Output() const { return process_detail::ReadAll(out_); }
    std::string Errors() const { return process_detail::ReadAll(err_); }

    // Sends the program a signal without waiting, as a terminal's Ctrl-C or a process manager would.
    void Signal(int signal) {
        if (pid_ > 0) ::kill(pid_, signal);
    }

    // The program's process id while it runs; -1 after.
    pid_t pid() const { return pid_; }

    // How many files the program holds open in `folder`, a file being written without a name yet
    // (O_TMPFILE) among them: how a test sees that an output is under way.
    int FilesOpenIn(const std::filesystem::path& folder) const {
        if (pid_ <= 0) return 0;
        const std::string prefix = std::filesystem::weakly_canonical(folder).string() + "/";
        int count = 0;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", error)) {
            std::error_code unreadable;
            const std::string target = std::filesystem::read_symlink(entry.path(), unreadable).string();
            if (!unreadable && target.starts_with(prefix)) ++count;
        }
        return count;
    }

    // Ends the program now with `signal` and waits for it.
    void Stop(int signal = SIGKILL) {
        if (pid_ <= 0) return;
        ::kill(pid_, signal);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    static std::vector<std::string> EnvironmentWith(const Environment& changes) {
        std::vector<std::string> entries;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            if (changes.count(text.substr(0, text.find('='))) == 0) entries.push_back(text);
        }
        for (const auto& [name, value] : changes) {
            if (value) entries.push_back(name + "=" + *value);
        }
        return entries;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    Outcome outcome_;
};

// Runs a program to its end (or to the time limit) and returns what it did.
inline Outcome RunProcess(const std::vector<std::string>& arguments, const ProcessOptions& options = {},
                   std::chrono::steady_clock::duration limit = kProcessTimeLimit) {
    Process process(arguments, options);
    return process.Finish(limit);
}

}  // namespace lumora::test
