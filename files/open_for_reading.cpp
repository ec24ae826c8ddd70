/*
 * Wraps fopen for binary reading, then checks the opened stream with fstat so that directories are
 * turned away too.
 */
#include "files/open_for_reading.h"

#include <sys/stat.h>

namespace lumora {

std::FILE* OpenForReading(const char* file_name) {
    std::FILE* opened = std::fopen(file_name, "rb");
    struct stat status;
    if (opened != nullptr && (fstat(fileno(opened), &status) != 0 || S_ISDIR(status.st_mode))) {
        std::fclose(opened);
        return nullptr;
    }
    return opened;
}

}  // namespace lumora
