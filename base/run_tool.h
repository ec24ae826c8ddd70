#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.h"

namespace lumora {

// The exit statuses every tool shares. A run ended by SIGINT or SIGTERM ends as that signal would,
// which a shell reports as 130 or 143.
inline constexpr int kToolSucceeded = 0;
inline constexpr int kToolFailed = 1;
inline constexpr int kToolUsageMistake = 2;

// A command line the tool can't follow. `usage`, when there is one, follows the mistake's line after
// an empty line.
class UsageMistake : public Failure {
public:
    explicit UsageMistake(std::string message, std::string usage = {})
        : Failure(std::move(message)), usage_(std::move(usage)) {}
    const std::string& usage() const noexcept { return usage_; }

private:
    std::string usage_;
};

// SIGINT or SIGTERM stopped the work between two steps: the tool says what is left undone, then
// ends as the signal would, so that a shell running the tool in a loop stops the loop too.
class StoppedBySignal : public Failure {
public:
    using Failure::Failure;
};

// Runs `reading`, the reading of a command line that touches no file: whatever Failure it throws is
// a mistake in the command line, which becomes a UsageMistake with `usage` after it.
template <typename Reading>
decltype(auto) ReadCommandLineOf(Reading&& reading, const std::string& usage = {}) {
    try {
        return std::forward<Reading>(reading)();
    } catch (const Failure& mistake) {
        throw UsageMistake(mistake.message(), usage);
    }
}

// The main of every tool. Runs `tool` with the arguments after the tool's name and ends the way
// every tool ends: with the status `tool` returns; after a UsageMistake with its line on standard
// error, "<name>: <message>", and kToolUsageMistake; after any other failure (a lumora::Failure, a
// failed allocation, any other exception) with "<name>: <message>" and kToolFailed; after
// StoppedBySignal with its line, ended by the signal. Standard output is flushed before any of
// these lines, so that they follow what the tool printed.
int RunTool(const char* name, int argc, char** argv, const std::function<int(const std::vector<std::string>&)>& tool);

}  // namespace lumora
