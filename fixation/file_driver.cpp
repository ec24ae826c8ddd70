/*
 * Builds the file-backed fixation driver, checking the name before the file is opened.
 */
#include "fixation/file_driver.h"

#include "base/failure.h"

namespace lumora {
namespace {

// Returns the name so that the check can run inside the member initializer.
const std::string& RequireName(const std::string& file_name) {
    if (file_name.empty()) throw Failure("A valid fixation source filename was not specified");
    return file_name;
}

}  // namespace

FileFixationDriver::FileFixationDriver(const FixationDriverContext& context)
    : FileFixationDriver(context.settings.file_name, FixationFileLock::Shared) {}

FileFixationDriver::FileFixationDriver(const std::string& file_name, FixationFileLock lock)
    : file_(RequireName(file_name), lock) {}

}  // namespace lumora
