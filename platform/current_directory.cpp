/*
 * Reads and changes the process's current directory through getcwd and chdir.
 */
#include "platform/current_directory.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

namespace lumora {

std::string GetCurrentDirectory() {
    std::vector<char> buffer(256);
    // ERANGE means the path did not fit. The buffer doubles (256, then 512, and so on) and getcwd
    // runs again; any other error gives an empty string.
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return std::string();
        buffer.resize(buffer.size() * 2);
    }
    return std::string(buffer.data());
}

bool SetCurrentDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

}  // namespace lumora
