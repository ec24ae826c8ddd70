#pragma once

#include <string>
#include <vector>

#include "parameters/parameters.h"
#include "platform/same_file.h"

namespace lumora {

// The files a run reads by its parameters: the parameter file, the movie, the map, and the
// fixation file or plug-in when the fixation comes from one.
std::vector<RoleOfFile> InputFilesOf(const Parameters& parameters);

// The files a run writes by its parameters: the log file, the fixation log, the first decoded
// frame and, with save_masks, the mask files.
std::vector<RoleOfFile> OutputFilesOf(const Parameters& parameters);

// The mask files save_masks writes into the current folder; none without it.
std::vector<RoleOfFile> MaskFilesOf(const Parameters& parameters);

// Throws lumora::Failure naming both files when an output is the same file as an input: checked
// before any work, so that a run never replaces what it reads.
void RefuseOutputsThatAreInputs(const std::vector<RoleOfFile>& outputs, const std::vector<RoleOfFile>& inputs);

}  // namespace lumora
