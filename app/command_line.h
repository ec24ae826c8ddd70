#pragma once

#include <string>

#include "run/run.h"

namespace lumora {

// What lumora's options ask for. The options come before the parameter file, in any order; what
// follows the first argument that is no option is left to the parameter file's own reader, so that
// its usage message stays the one a wrong command line has always given.
struct CommandLine {
    bool error_box = true;
    bool help = false;
    bool version = false;
    RunOptions run;
    // argv with the options taken out: the program's name, then the parameter file's arguments.
    int remaining_count = 0;
    char** remaining = nullptr;
    // Set for an option the program does not know or one missing its value; the rest of the
    // command line is then not to be used.
    std::string error;
};

// Takes the options off the front of argv, rearranging it in place.
CommandLine ReadCommandLine(int argc, char** argv);

// One line of usage, then one line per option.
extern const char* const kCommandLineHelp;

}  // namespace lumora
