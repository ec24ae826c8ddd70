#include "platform/earlier_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

namespace lumora {
namespace {

// The most names tried for one date: beyond that the file stays where it is.
constexpr int kMostSuffixes = 1000;

}  // namespace

std::string KeepEarlierFile(const std::string& file_name) {
    struct stat status {};
    if (file_name.empty() || ::lstat(file_name.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size == 0) {
        return "";
    }
    std::tm local{};
    const std::time_t changed = status.st_mtime;
    if (::localtime_r(&changed, &local) == nullptr) return "";
    char date[32];
    std::strftime(date, sizeof date, "-%Y%m%d-%H%M%S", &local);

    // The date goes before the extension, so that the kept file opens as the log did.
    const std::size_t slash = file_name.rfind('/');
    const std::size_t dot = file_name.rfind('.');
    const bool has_extension = dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = has_extension ? file_name.substr(0, dot) : file_name;
    const std::string extension = has_extension ? file_name.substr(dot) : "";
    for (int suffix = 1; suffix <= kMostSuffixes; ++suffix) {
        const std::string kept =
            stem + date + (suffix == 1 ? "" : "-" + std::to_string(suffix)) + extension;
        // Within the folder: the same file system, atomic, and never over another file.
        if (::renameat2(AT_FDCWD, file_name.c_str(), AT_FDCWD, kept.c_str(), RENAME_NOREPLACE) == 0) return kept;
        if (errno != EEXIST) return "";
    }
    return "";
}

}  // namespace lumora
