#include "parameters/movie_name_hint.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/regular_file.h"

namespace lumora {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The printf pattern of a numbered frame's name ("img0007.png" gives "img%04d.png", "f7.png"
// "f%d.png"), or empty when the name carries no number before its extension.
std::string FramePatternOf(const std::string& file_name) {
    const std::size_t dot = file_name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::size_t first_digit = dot;
    while (first_digit > 0 && IsDigit(file_name[first_digit - 1])) --first_digit;
    const std::size_t digits = dot - first_digit;
    if (digits == 0) return {};
    std::string prefix;
    for (std::size_t i = 0; i < first_digit; ++i) {
        // A '%' of the name itself is written %% in the pattern.
        prefix += file_name[i];
        if (file_name[i] == '%') prefix += '%';
    }
    const std::string number = file_name[first_digit] == '0' && digits > 1 ? "%0" + std::to_string(digits) + "d" : "%d";
    return prefix + number + file_name.substr(dot);
}

// The pattern of the numbered frames in `folder` (of the first such file in name order), or an
// example pattern inside it when it holds none.
std::string SequencePatternIn(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error)) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    std::string pattern = "img%04d.png";
    for (const std::string& name : names) {
        const std::string candidate = FramePatternOf(name);
        if (!candidate.empty()) {
            pattern = candidate;
            break;
        }
    }
    return folder + (folder.ends_with('/') ? "" : "/") + pattern;
}

std::string ImportLine(const std::string& pattern) {
    return "An image sequence is played once imported into one LUV file, its frames named by a printf pattern: "
           "luvtool import \"" + pattern + "\" movie.luv, then input_filename movie.luv";
}

}  // namespace

std::vector<std::string> MovieNameHint(const std::string& name) {
    const std::string named = "Movie file \"" + name + "\": ";
    struct stat status;
    if (::stat(name.c_str(), &status) != 0) {
        const int reason = errno;
        std::vector<std::string> lines{named + std::strerror(reason)};
        if (name.find('%') != std::string::npos) lines.push_back(ImportLine(name));
        return lines;
    }
    if (S_ISDIR(status.st_mode)) return {named + "a folder, not a movie file", ImportLine(SequencePatternIn(name))};
    if (!S_ISREG(status.st_mode)) return {named + "not a regular file"};
    // A regular file that still did not open: the system's reason, found by trying again.
    errno = 0;
    const int descriptor = OpenRegularFileForReading(name.c_str());
    const int reason = errno;
    if (descriptor >= 0) {
        ::close(descriptor);
        return {named + "could not be opened"};
    }
    return {named + std::strerror(reason)};
}

}  // namespace lumora
