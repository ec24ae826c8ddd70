// The command lines of every executable, read as each one reads its own: the input's first byte
// picks lumora, luvtool (its first argument the command, as luvtool's main dispatches it), mapgen,
// lumora-foveate or lumora-latency; the rest are the arguments after the program's name, separated
// by NUL bytes as they are in the process's argv. Each reading gives its options or one of the
// grammar's messages; none may end the process.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "run/command_line.h"
#include "base/failure.h"
#include "options/option_set.h"
#include "tools/foveate/foveate_command_line.h"
#include "tools/latency/latency_options.h"
#include "tools/luvtool/commands.h"
#include "tools/mapgen/map_options.h"

namespace {

std::vector<std::string> SplitAtNul(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments;
    if (size == 0) return arguments;
    std::string argument;
    for (std::size_t k = 0; k < size; ++k) {
        if (data[k] == 0) {
            arguments.push_back(argument);
            argument.clear();
        } else {
            argument.push_back(static_cast<char>(data[k]));
        }
    }
    arguments.push_back(argument);
    return arguments;
}

void ReadLumoraCommandLine(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"lumora"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const lumora::CommandLine line = lumora::ReadCommandLine(static_cast<int>(all.size()), argv.data());
    static_cast<void>(line);
}

void ReadLuvtoolCommandLine(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return;
    const lumora::Arguments rest(arguments.begin() + 1, arguments.end());
    const std::string& command = arguments[0];
    if (command == "info") {
        lumora::CheckInfoArguments(rest);
    } else if (command == "import") {
        lumora::CheckImportArguments(rest);
    } else if (command == "export") {
        lumora::CheckExportArguments(rest);
    } else if (command == "synth") {
        lumora::CheckSynthArguments(rest);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    if (size == 0) return 0;
    const std::vector<std::string> arguments = SplitAtNul(data + 1, size - 1);
    try {
        // '0' to '4' pick the executables in the order above (the seeds are written so).
        switch (static_cast<std::uint8_t>(data[0] - '0') % 5) {
            case 0:
                ReadLumoraCommandLine(arguments);
                break;
            case 1:
                ReadLuvtoolCommandLine(arguments);
                break;
            case 2:
                static_cast<void>(ReadMapOptions(arguments));
                break;
            case 3:
                static_cast<void>(ReadFoveateCommand(arguments));
                break;
            default:
                static_cast<void>(ParseLatencyOptions(arguments));
                break;
        }
    } catch (const Failure&) {
    }
    return 0;
}
