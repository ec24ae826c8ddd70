#pragma once

#include <string>

namespace lumora {

// Puts `directory` and a separator in front of a bare file name. An empty name and a name with a
// folder part (a '/' or '\' anywhere in it) stay as written. Returns false, leaving the name as it
// was, when the completed name would be longer than a text value may be.
bool CompletePath(std::string& name, const std::string& directory);

}  // namespace lumora
