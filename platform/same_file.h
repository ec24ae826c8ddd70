#pragma once

#include <string>
#include <vector>

namespace lumora {

// A file a program reads or writes, with what it is to the program ("the movie", "the timing log").
struct RoleOfFile {
    std::string role;
    std::string name;
};

// Whether an output would replace one of the inputs: the first output that is the same regular
// file as an input (the same device and inode, however each is named, links followed), as the
// message naming both; empty when none is. Names that are empty or do not exist yet are no file.
// A device or FIFO is left alone: writing to it replaces nothing.
std::string OutputThatIsAnInput(const std::vector<RoleOfFile>& outputs, const std::vector<RoleOfFile>& inputs);

}  // namespace lumora
