/*
 * Gets a file name either from zenity, which is spawned with its standard output on a pipe, or
 * from a line typed on the console. The name is then made absolute and its folder becomes current.
 * ShowOpenFileDialog picks the route: zenity is used only in a graphical session, and the console
 * only when zenity was not tried or was not found and stdin is a terminal. RunZenity turns the
 * child's exit status into a ZenityOutcome.
 */
#include "platform/file_dialog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/current_directory.h"

// Passed to posix_spawnp so that zenity inherits this process's environment, DISPLAY and
// WAYLAND_DISPLAY included.
extern char** environ;

namespace lumora {
namespace {

enum class ZenityOutcome { Chosen, Cancelled, Failed, Unavailable };

bool HasGraphicalSession() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

void RemoveTrailingLineBreaks(std::string& text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
}

ZenityOutcome RunZenity(const std::string& filter_description, const std::string& filter_pattern,
                        const std::string& title, std::string& chosen) {
    std::string start_folder = GetCurrentDirectory();
    // The trailing slash marks the name as a folder, so the chooser starts inside it with no file
    // preselected. A current directory that cannot be read becomes "/".
    if (start_folder.empty() || start_folder.back() != '/') start_folder += '/';
    std::vector<std::string> arguments = {
        "zenity",
        "--file-selection",
        "--title=" + title,
        "--file-filter=" + filter_description + " | " + filter_pattern,
        "--filename=" + start_folder,
    };
    std::vector<char*> argv;
    // The argv entries point into the strings of `arguments`, so that vector must stay unchanged
    // until posix_spawnp has run.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) return ZenityOutcome::Failed;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, the read end is closed and the write end becomes standard output, after which
    // its original descriptor is closed.
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    pid_t child = 0;
    const int spawn_error = ::posix_spawnp(&child, "zenity", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_ends[1]);
    if (spawn_error != 0) {
        ::close(pipe_ends[0]);
        return spawn_error == ENOENT ? ZenityOutcome::Unavailable : ZenityOutcome::Failed;
    }

    std::string output;
    char block[4096];
    for (;;) {
        // Reads until end of file and retries a read that a signal interrupted. Any other error
        // ends the loop, keeping what was read so far.
        const ssize_t count = ::read(pipe_ends[0], block, sizeof block);
        if (count > 0) {
            output.append(block, static_cast<std::size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe_ends[0]);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return ZenityOutcome::Failed;
    }
    if (!WIFEXITED(status)) return ZenityOutcome::Failed;
    // posix_spawnp may report a missing program only through the child's exit status 127.
    if (WEXITSTATUS(status) == 127) return ZenityOutcome::Unavailable;
    // Exit status 1 is zenity's cancel, for the Cancel button or a closed window.
    if (WEXITSTATUS(status) == 1) return ZenityOutcome::Cancelled;
    if (WEXITSTATUS(status) != 0) return ZenityOutcome::Failed;
    RemoveTrailingLineBreaks(output);
    // An exit status of 0 with nothing left once the line breaks are gone also counts as a cancel.
    if (output.empty()) return ZenityOutcome::Cancelled;
    chosen = output;
    return ZenityOutcome::Chosen;
}

bool PromptOnConsole(const std::string& filter_description, const std::string& title, std::string& chosen) {
    std::fprintf(stderr, "%s - %s\nFile name (empty line: cancel): ", title.c_str(), filter_description.c_str());
    std::fflush(stderr);
    std::string line;
    // End of input before any text gives an empty line, which cancels.
    for (int c = std::fgetc(stdin); c != EOF && c != '\n'; c = std::fgetc(stdin)) {
        line.push_back(static_cast<char>(c));
    }
    RemoveTrailingLineBreaks(line);
    // Blanks and tabs around the name are dropped, so a line of only blanks cancels too.
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const auto last = line.find_last_not_of(" \t");
    chosen = line.substr(first, last - first + 1);
    return true;
}

}  // namespace

FileDialogResult ShowOpenFileDialog(const std::string& filter_description, const std::string& filter_pattern,
                                    const std::string& title, std::string& chosen) {
    std::string name;
    bool answered = false;
    ZenityOutcome outcome = ZenityOutcome::Unavailable;
    // Without a graphical session zenity is never started, and outcome stays Unavailable, which
    // leads to the console prompt.
    if (HasGraphicalSession()) outcome = RunZenity(filter_description, filter_pattern, title, name);
    switch (outcome) {
        case ZenityOutcome::Chosen: answered = true; break;
        case ZenityOutcome::Cancelled: return FileDialogResult::Cancelled;
        case ZenityOutcome::Failed: return FileDialogResult::Failed;
        case ZenityOutcome::Unavailable:
            // With no terminal on stdin nobody can type a name, so the result is Unavailable
            // rather than Cancelled.
            if (!::isatty(STDIN_FILENO)) return FileDialogResult::Unavailable;
            answered = PromptOnConsole(filter_description, title, name);
            break;
    }
    if (!answered) return FileDialogResult::Cancelled;

    std::filesystem::path path(name);
    // A relative name is resolved against the current directory before the line below changes that
    // directory.
    if (path.is_relative()) path = std::filesystem::path(GetCurrentDirectory()) / path;
    chosen = path.string();
    // The chosen file's folder becomes current, as the system's own open-file dialog leaves it.
    SetCurrentDirectory(path.parent_path().string());
    return FileDialogResult::Chosen;
}

}  // namespace lumora
