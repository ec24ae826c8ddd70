#pragma once

#include <cstddef>
#include <string>

namespace lumora {

// What an open-file dialog offers: a description shown to the user and a pattern such as "*.lmr".
struct FileFilter {
    std::string description;
    std::string pattern;
};

// Asks the user for a file, starting in the current directory; a chosen file's folder becomes the
// current directory. Returns true with the chosen name in `name`, false when the user cancelled.
// `buffer_size` is the room the caller has for the name, its terminating NUL included.
// Throws "Could not get current working directory", "Insufficient filename length",
// "Too many files were specified" (the chosen name does not fit) and
// "Unknown error in GetOpenFilename dialog box".
bool SelectFile(std::string& name, std::size_t buffer_size, const FileFilter& filter, const std::string& title);

}  // namespace lumora
