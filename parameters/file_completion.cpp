/*
 * Prefixes a bare file name with a directory and a separator, refusing when the result would pass
 * kMaxTextLength, the limit AssignValue puts on text values.
 */
#include "parameters/file_completion.h"

#include "parameters/parameter_file.h"
#include "platform/current_directory.h"

namespace lumora {

bool CompletePath(std::string& name, const std::string& directory) {
    if (name.empty() || name.find_first_of("/\\") != std::string::npos) return true;
    std::string completed = directory + kPathSeparator + name;
    if (completed.size() > kMaxTextLength) return false;
    name = std::move(completed);
    return true;
}

}  // namespace lumora
