#pragma once

#include <string>
#include <vector>

namespace lumora {

// The lines that explain why `name` opens no movie, each without its line feed: the name and the
// reason (no such file, a folder, not a regular file, or the system's reason), and, for a folder or
// a name holding '%', how an image sequence becomes a movie lumora plays: imported into one LUV file
// with its frames named by a printf pattern (for a folder of numbered frames, the pattern that
// names them).
std::vector<std::string> MovieNameHint(const std::string& name);

}  // namespace lumora
