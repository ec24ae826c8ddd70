/*
 * Tells movie kinds apart by the end of a file name, comparing letters without regard to case.
 */
#include "tools/arguments/file_names.h"

#include <algorithm>
#include <cctype>

namespace lumora {

bool EndsWithExtension(const std::string& name, const std::string& extension) {
    // A name shorter than the extension cannot end in it; an empty extension matches every name.
    if (name.size() < extension.size()) return false;
    return std::equal(extension.begin(), extension.end(), name.end() - static_cast<std::ptrdiff_t>(extension.size()),
                      [](char wanted, char found) {
                          return std::tolower(static_cast<unsigned char>(wanted)) ==
                                 std::tolower(static_cast<unsigned char>(found));
                      });
}

bool IsLuvName(const std::string& name) { return EndsWithExtension(name, ".luv"); }

bool IsY4mName(const std::string& name) { return name == "-" || EndsWithExtension(name, ".y4m"); }

}  // namespace lumora
