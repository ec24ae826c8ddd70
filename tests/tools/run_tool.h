#pragma once

// Runs a built tool without a shell and collects its exit status and output.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/test_folder.h"

namespace lumora::testing_support {

struct ToolResult {
    int status = -1;  // the exit status, or -1 if the tool did not exit normally
    std::string out;
    std::string err;
};

// Standard input comes from the file `input` when one is named, else from /dev/null.
inline ToolResult RunTool(const std::string& program, const std::vector<std::string>& arguments,
                          const TestFolder& folder, const std::string& input = "/dev/null") {
    const std::string out_name = folder.File(".tool-stdout");
    const std::string err_name = folder.File(".tool-stderr");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const int out = open(out_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(err_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = open(input.c_str(), O_RDONLY);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ToolResult result;
    int wait_status = 0;
    if (child > 0 && waitpid(child, &wait_status, 0) == child && WIFEXITED(wait_status)) {
        result.status = WEXITSTATUS(wait_status);
    }
    const Bytes out = ReadBytes(out_name);
    const Bytes err = ReadBytes(err_name);
    result.out.assign(out.begin(), out.end());
    result.err.assign(err.begin(), err.end());
    std::remove(out_name.c_str());
    std::remove(err_name.c_str());
    return result;
}

// The names in the folder other than the given ones: what a failed run left behind.
inline std::vector<std::string> OtherFiles(const TestFolder& folder, const std::vector<std::string>& known) {
    std::vector<std::string> others;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        bool listed = false;
        for (const std::string& k : known) listed = listed || k == name;
        if (!listed) others.push_back(name);
    }
    return others;
}

}  // namespace lumora::testing_support
