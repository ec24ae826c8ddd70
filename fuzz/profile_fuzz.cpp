// The user's profile (lumora.ini) as any file: the folder of the parameter-file dialog is read from
// it and written into it, twice; what was written reads back each time.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/input_file.h"
#include "platform/profile.h"

namespace {

// The profile of this process: a folder of its own under /tmp, chosen once.
const std::string& ProfilePath() {
    static const std::string path = [] {
        const std::string home = lumora::fuzz::InputPath() + ".config";
        std::filesystem::create_directories(home + "/lumora");
        ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
        return lumora::GetProfilePath();
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace lumora;
    const std::string& path = ProfilePath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) return 0;
    }
    ReadProfileString("Lumora", "Directory", "");
    const std::string folder = "/some/folder " + std::to_string(size);
    if (!WriteProfileString("Lumora", "Directory", folder)) return 0;
    if (ReadProfileString("Lumora", "Directory", "") != folder) std::abort();
    // Over a file the writer itself wrote, as the next run's dialog does.
    const std::string other = folder + "/other";
    if (!WriteProfileString("Lumora", "Directory", other)) return 0;
    if (ReadProfileString("Lumora", "Directory", "") != other) std::abort();
    return 0;
}
