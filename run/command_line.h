#pragma once

#include <string>
#include <vector>

#include "run/run.h"

namespace lumora {

// What lumora's options ask for. Options may stand before or after the parameter file; the
// arguments that are no options go to the parameter file's own reader, so that its usage message
// stays the one a wrong command line has always given.
struct CommandLine {
    bool error_box = true;
    bool help = false;
    bool version = false;
    RunOptions run;
    std::string gaze;  // --gaze as given; run.gaze is what it names
    // The program's name, then the arguments that are no options: what the parameter file's reader gets.
    std::vector<std::string> parameter_arguments;
    // Set for an unknown option (with the nearest of ours, when one is near), one missing its value
    // or a wrong value; the rest of the command line is then not to be used.
    std::string error;
    // Set when more than one argument is no option: names them, for the line before the parameter
    // file reader's usage message.
    std::string hint;
};

CommandLine ReadCommandLine(int argc, char** argv);

// The usage line, then one line per option, both from the options' declarations.
std::string CommandLineHelp();

}  // namespace lumora
